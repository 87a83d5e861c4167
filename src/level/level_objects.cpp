// The level's object file into level objects.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "level/custom_animations.h"
#include "level/level_file_bytes.h"
#include "level/level_load_steps.h"
#include "level/object_file_format.h"
#include "objects/object_types.h"
#include "platform/file_access.h"

// The count is checked before the first record, but the objects are created while reading: a throw
// at record 5 leaves what records 0 to 4 created in place.
void CreateLevelObjectsFromBytes(const uint8_t* data, size_t size)
{
    ks::ByteReader r(data, size);
    const uint32_t count = r.U32();
    if (!r.ok || count > OBJECT_FILE_MAX_RECORDS) throw std::runtime_error("Invalid object count");
    for (uint32_t i = 0; i < count; ++i) {
        OBJECT_FILE_RECORD record;
        if (!ReadObjectFileRecord(r, record)) throw std::runtime_error("Truncated frontend objects");
        const int32_t type = record.type;
        // Tested ahead of the table checks, so this type is handled here whether or not its table
        // row has an init.
        if (type == OBJECT_TYPE_CUSTOM_ANIMATED) {
            LoadCustomAnimationModels(record);
            continue;
        }
        // A negative type is as unknown as one past the table: neither may
        // index it.
        if (type < 0 || type >= OBJECT_TYPE_COUNT) {
            std::printf("Skipped unknown object type %ld\n", long(type));
            continue;
        }
        if (!gObjectTypes[type].init) {
            std::printf("Object pending adapter: %ld\n", long(type));
            continue;
        }
        // Row 0 is not read from the file but derived from up and look, which are used as they
        // come, without normalising them here.
        MATRIX3 matrix;
        SetMatrixRow(matrix, 0, CrossProduct(record.up, record.look));
        SetMatrixRow(matrix, 1, record.up);
        SetMatrixRow(matrix, 2, record.look);
        const OBJECT_INIT_RECORD init =
            LevelObjectRecord(record.params[0], record.params[1], record.params[2], record.params[3]);
        // The tolerance is asked about only after a refusal; a tolerated one simply moves on to
        // the next record.
        if (!CreateObject(&record.position, &matrix, type, &init) && !IsObjectRefusalTolerated(type))
            throw std::runtime_error("Object init failed: " + std::to_string(type));
    }
}

void CreateLevelObjects(const char* path)
{
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    const bool ok = ReadRestOfFile(file, bytes);
    // Closed before the result is tested, so that the throw below cannot leave the file open.
    std::fclose(file);
    if (!ok) throw std::runtime_error("Truncated frontend objects");
    CreateLevelObjectsFromBytes(bytes.data(), bytes.size());
}
