/*
 * Counts the star records in a level's object file by reading the file afresh, without creating
 * any object; a file that cannot be found, opened or read counts as zero stars.
 */
#include "objects/objects_services.h"

#include <cstdio>
#include <vector>

#include "level/level_file_bytes.h"
#include "level/level_queries.h"
#include "level/object_file_format.h"
#include "objects/object_types.h"
#include "platform/file_access.h"

int32_t CountLevelStars(int32_t level)
{
    const char* path = GetLevelFilePath(level, false, "fob", 1);
    if (!path) return 0;
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return 0;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (!read) return 0;
    ks::ByteReader r(bytes);
    return CountObjectFileRecords(r, OBJECT_TYPE_STAR);
}
