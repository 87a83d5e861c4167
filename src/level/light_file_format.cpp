/*
 * Moves light records between the bytes of a light file, a plain struct and the run-time light.
 * The writer and the reader handle the fields in the same order, so a change to one must be made
 * in the other. A record that has been read then goes through LightFromFileRecord, which converts
 * it and computes the derived fields.
 */
#include "level/light_file_format.h"

#include <cmath>
#include <cstdint>

#include "scene/dynamic_lights.h"

// Seventeen floats and four bytes make 68 + 4 = 72 bytes, the size the reader requires.
void WriteLightFileRecord(ks::ByteWriter& w, const LIGHT_FILE_RECORD& record)
{
    for (float v : record.position) w.F32(v);
    w.F32(record.reach);
    for (float v : record.matrix) w.F32(v);
    w.F32(record.cone);
    w.F32(record.red);
    w.F32(record.green);
    w.F32(record.blue);
    w.U8(record.flags);
    w.U8(record.kind);
    w.U8(record.flickerDivisor);
    w.U8(record.pad);
}

void WriteLightFile(ks::ByteWriter& w, const std::vector<LIGHT_FILE_RECORD>& records)
{
    // The count comes first, so an empty list still writes four bytes.
    w.U32(uint32_t(records.size()));
    for (const LIGHT_FILE_RECORD& record : records) WriteLightFileRecord(w, record);
}

bool ReadLightFileRecord(ks::ByteReader& r, LIGHT_FILE_RECORD& record)
{
    record = LIGHT_FILE_RECORD{};
    // The size is checked before the first field is read, so a short record comes back zeroed and
    // not half filled.
    if (r.Remaining() < LIGHT_FILE_RECORD_SIZE) {
        r.Skip(r.Remaining() + 1);   // marks the reader as past its end
        return false;
    }
    for (float& v : record.position) v = r.F32();
    record.reach = r.F32();
    for (float& v : record.matrix) v = r.F32();
    record.cone = r.F32();
    record.red = r.F32();
    record.green = r.F32();
    record.blue = r.F32();
    record.flags = r.U8();
    record.kind = r.U8();
    record.flickerDivisor = r.U8();
    record.pad = r.U8();
    return r.ok;
}

int32_t LightColourFromFile(float value)
{
    // 2^31 is exact in float; every float below it converts without overflow.
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    // Only values inside the i32 range reach this cast: 200.9 gives 200 and -3.7 gives -3.
    return int32_t(value);
}

void LightFromFileRecord(const LIGHT_FILE_RECORD& record, LIGHT* light)
{
    light->position = {record.position[0], record.position[1], record.position[2]};
    light->reach = record.reach;
    light->axes = Matrix3FromFloats(record.matrix);
    light->coneWidth = record.cone;
    light->red = LightColourFromFile(record.red);
    light->green = LightColourFromFile(record.green);
    light->blue = LightColourFromFile(record.blue);
    light->kind = record.kind;
    light->flags = record.kind == LIGHT_SHADOW_BOX ? uint8_t(record.flags & ~LIGHT_FLICKER) : record.flags;
    light->flickerDivisor = record.flickerDivisor;
    // The file's pad byte is not carried over.
    light->pad = 0;
    // Must come last, since it works from the fields set above.
    ComputeLightDerivedFields(light);
}
