/*
 * Writer and reader walk each record's fields in the same fixed order, so a field added or moved
 * in one must change in the other.
 */
#include "level/force_field_file_format.h"

void WriteForceFieldFile(ks::ByteWriter& w, const std::vector<FORCE_FIELD_RECORD>& fields)
{
    w.U32(uint32_t(fields.size()));
    for (const auto& f : fields) {
        w.I32(f.kind);
        for (float v : f.pos) w.F32(v);
        for (float v : f.matrix) w.F32(v);
        for (float v : f.halfSize) w.F32(v);
        for (float v : f.direction) w.F32(v);
        w.F32(f.strength); w.F32(f.damping);
        w.F32(f.innerRadius); w.F32(f.outerRadius);
        w.F32(f.innerStrength); w.F32(f.outerStrength);
    }
}

bool ReadForceFieldFile(ks::ByteReader& r, std::vector<FORCE_FIELD_RECORD>& out)
{
    out.clear();
    uint32_t n = r.U32();
    // The count is checked against the bytes left before anything is allocated: 3 records need 300
    // bytes, so 250 left returns false with `out` empty.
    if (!r.ok || size_t(n) * 100 > r.Remaining()) return false;
    out.resize(n);
    for (auto& f : out) {
        f.kind = r.I32();
        for (auto& v : f.pos) v = r.F32();
        for (auto& v : f.matrix) v = r.F32();
        for (auto& v : f.halfSize) v = r.F32();
        for (auto& v : f.direction) v = r.F32();
        f.strength = r.F32(); f.damping = r.F32();
        f.innerRadius = r.F32(); f.outerRadius = r.F32();
        f.innerStrength = r.F32(); f.outerStrength = r.F32();
    }
    return r.ok;
}
