/*
 * Turns the records of a .fld file into live force fields. LoadForceFields finds the path and
 * LoadForceFieldsFile reads one record at a time: ParseRecord decodes it, its position and matrix
 * go into the two global deques, and MakeField adds the field with pointers to those elements. A
 * wind record also fills the global wind keys. Loading appends to the deques, so
 * FreeForceFieldArrays has to run between levels, together with the reset of the fields that point
 * into them.
 */
#include "level/force_fields_file.h"

#include <cmath>
#include <cstdio>

#include "platform/file_access.h"
#include "level/force_field_file_format.h"
#include "level/level_queries.h"
#include "physics/force_fields.h"
#include "platform/binary_io.h"
#include "platform/maths.h"
#include "platform/random.h"
#include "race/race_services.h"

std::deque<VECTOR3> gForceFieldPositions;
std::deque<MATRIX3> gForceFieldMatrices;

// Has static storage because the wind field keeps a pointer to it.
static const VECTOR3 kWorldOrigin{0.0f, 0.0f, 0.0f};

// Destroys the elements that loaded fields point to, so no such field may be used afterwards.
void FreeForceFieldArrays()
{
    gForceFieldPositions.clear();
    gForceFieldMatrices.clear();
}

namespace {

constexpr size_t kRecordSize = sizeof(FORCE_FIELD_RECORD);

// Needs a full kRecordSize bytes. The reads add up to exactly 100, so the reader's ok flag is not
// consulted.
FORCE_FIELD_RECORD ParseRecord(const uint8_t* bytes)
{
    ks::ByteReader r(bytes, kRecordSize);
    FORCE_FIELD_RECORD rec{};
    rec.kind = r.I32();
    for (float& f : rec.pos) f = r.F32();
    for (float& f : rec.matrix) f = r.F32();
    for (float& f : rec.halfSize) f = r.F32();
    for (float& f : rec.direction) f = r.F32();
    rec.strength = r.F32();
    rec.damping = r.F32();
    rec.innerRadius = r.F32();
    rec.outerRadius = r.F32();
    rec.innerStrength = r.F32();
    rec.outerStrength = r.F32();
    return rec;
}

// Key 0 is fixed; each later key takes three draws from the gameplay generator, in the order
// strength, angle, duration. Changing the number or order of draws shifts every later result of
// that generator.
void SeedWindKeys(float strength)
{
    gWindKeys[0] = WIND_KEY{{1.0f, 0.0f, 0.0f}, 0.0f, 5.0f};
    for (int k = 1; k < WIND_KEY_COUNT; ++k) {
        WIND_KEY& key = gWindKeys[k];
        key.strength = strength * float(ks::gGameplayRandom.Next()) / 32767.0f;
        float a = kTwoPi * float(ks::gGameplayRandom.Next()) / 32767.0f;
        // The angle turns about the y axis, so the gusts stay horizontal and have unit length.
        key.direction = {std::cos(a), 0.0f, std::sin(a)};
        // A draw of 0 gives 5 and a draw of 32767 gives 30.
        key.duration = 5.0f + 25.0f * float(ks::gGameplayRandom.Next()) / 32767.0f;
    }
    gWindKeyIndex = 0;
    gWindKeyTime = 0.0f;
}

void MakeField(const FORCE_FIELD_RECORD& rec, const VECTOR3* position, const MATRIX3* matrix)
{
    const VECTOR3 direction{rec.direction[0], rec.direction[1], rec.direction[2]};
    // Half the diagonal of the box, so that the bounds hold it however the matrix turns it: half
    // sizes 3, 4 and 12 give 13, and bounds of -13 to 13 on each axis.
    const float r = std::sqrt(rec.halfSize[0] * rec.halfSize[0] + rec.halfSize[1] * rec.halfSize[1] +
                              rec.halfSize[2] * rec.halfSize[2]);
    const float box[6] = {-r, r, -r, r, -r, r};
    switch (rec.kind) {
    case FORCE_FIELD_LINEAR_BOX:
        AddForceField(0, position, matrix, box, rec.halfSize, direction, rec.strength, rec.damping, 1);
        break;
    case FORCE_FIELD_SWIRL_BOX: {
        // The field is added first and then given its own kind, parameters and apply function. The
        // result is null when the pool is full, which skips the record.
        FORCE_FIELD* f = AddForceField(4, position, matrix, box, rec.halfSize, direction, rec.strength, rec.damping, 1);
        if (!f) break;
        f->kind = FIELD_KIND_TORQUE;
        // Clears the parameters set by AddForceField, so this has to come before the new ones are
        // filled in.
        f->params = FORCE_FIELD_PARAMS{};
        for (int k = 0; k < 3; ++k) f->params.torque.halfSize[k] = rec.halfSize[k];
        f->params.torque.axis = direction;
        f->params.torque.strength = rec.strength;
        f->params.torque.damping = rec.damping;
        f->apply = ApplyTorqueField;
        break;
    }
    case FORCE_FIELD_UNSCALED_BOX: {
        // The record's damping is not used for this kind; 0 is passed instead.
        FORCE_FIELD* f = AddForceField(2, position, matrix, box, rec.halfSize, direction, rec.strength, 0.0f, 1);
        if (!f) break;
        f->kind = FIELD_KIND_UNSCALED;
        f->params = FORCE_FIELD_PARAMS{};
        for (int k = 0; k < 3; ++k) f->params.unscaled.halfSize[k] = rec.halfSize[k];
        f->params.unscaled.direction = direction;
        f->params.unscaled.strength = rec.strength;
        f->apply = ApplyLinearFieldUnscaled;
        break;
    }
    case FORCE_FIELD_RADIAL_SPHERE: {
        const float R = rec.outerRadius;
        const float sphere[6] = {-R, R, -R, R, -R, R};
        const float none[3] = {0.0f, 0.0f, 0.0f};
        // A sphere looks the same from every side, so the identity matrix replaces the record's.
        // The half sizes are zero because TestSphereField takes over the containment test below.
        FORCE_FIELD* f = AddForceField(1, position, &gIdentityMatrix, sphere, none, direction, 0.0f, 0.0f, 1);
        if (!f) break;
        f->kind = FIELD_KIND_RADIAL;
        f->params = FORCE_FIELD_PARAMS{};
        f->params.radial.innerRadius = rec.innerRadius;
        f->params.radial.outerRadius = rec.outerRadius;
        f->params.radial.innerStrength = rec.innerStrength;
        f->params.radial.outerStrength = rec.outerStrength;
        f->test = TestSphereField;
        f->apply = ApplyRadialField;
        break;
    }
    case FORCE_FIELD_WIND: {
        const float everywhere[6] = {-1000000.0f, 1000000.0f, -1000000.0f, 1000000.0f, -1000000.0f, 1000000.0f};
        const float half[3] = {1000000.0f, 1000000.0f, 1000000.0f};
        FORCE_FIELD* f = AddForceField(2, &kWorldOrigin, &gIdentityMatrix, everywhere, half, direction, rec.strength,
                                       rec.damping, 1);
        if (!f) break;
        // With several wind records the last one added is kept here, and its strength reseeds the
        // keys.
        gWindField = f;
        SeedWindKeys(rec.strength);
        break;
    }
    default:
        break;   // unknown kinds are read and ignored
    }
}

} // namespace

int32_t LoadForceFieldsFile(const char* path)
{
    // The level table can yield a null path, which counts as a missing file.
    FILE* file = path ? OpenGameFile(path, "rb") : nullptr;
    if (!file) return 0;
    uint8_t head[4];
    if (std::fread(head, 1, 4, file) != 4) {
        std::fclose(file);
        return 0;
    }
    // Built byte by byte as little-endian, whatever the host's order: 02 01 00 00 gives 258. The
    // casts keep the shift by 24 out of signed arithmetic.
    const int32_t count = int32_t(uint32_t(head[0]) | (uint32_t(head[1]) << 8) | (uint32_t(head[2]) << 16) |
                                  (uint32_t(head[3]) << 24));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[kRecordSize];
        if (std::fread(bytes, 1, kRecordSize, file) != kRecordSize) {
            std::fclose(file);
            return 0;
        }
        FORCE_FIELD_RECORD rec = ParseRecord(bytes);
        // Stored before MakeField runs, since the field takes the addresses of these elements.
        // Records that make no field are stored too.
        gForceFieldPositions.push_back(VECTOR3{rec.pos[0], rec.pos[1], rec.pos[2]});
        gForceFieldMatrices.push_back(Matrix3FromFloats(rec.matrix));
        MakeField(rec, &gForceFieldPositions.back(), &gForceFieldMatrices.back());
    }
    std::fclose(file);
    return 1;
}

int32_t LoadForceFields()
{
    return LoadForceFieldsFile(GetLevelFilePath(gSession.levelIndex, false, "fld", 1));
}
