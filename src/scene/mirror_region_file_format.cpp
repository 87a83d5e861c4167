/*
 * Converts mirror-region records to and from their file form, field by field; the writer and
 * reader must keep the same field order and sizes.
 */
#include "scene/mirror_region_file_format.h"

void WriteMirrorRegionFile(ks::ByteWriter& w, const std::vector<MIRROR_REGION_RECORD>& regions)
{
    w.I16(int16_t(regions.size()));
    for (const MIRROR_REGION_RECORD& m : regions) {
        w.Bytes(m.head, sizeof m.head);
        w.F32(m.xmin); w.F32(m.xmax);
        w.F32(m.ymin); w.F32(m.ymax);
        w.F32(m.zmin); w.F32(m.zmax);
        w.Bytes(m.gap, sizeof m.gap);
        w.F32(m.height);
        w.Bytes(m.tail, sizeof m.tail);
    }
}

bool ReadMirrorRegionFile(ks::ByteReader& r, std::vector<MIRROR_REGION_RECORD>& out)
{
    out.clear();
    const int16_t n = r.I16();
    // Checked before the resize, so a bad count allocates nothing. A count of 3 needs 276 bytes
    // left, and the negative test must precede the unsigned conversion.
    if (!r.ok || n < 0 || size_t(n) * MIRROR_REGION_RECORD_SIZE > r.Remaining()) return false;
    out.resize(size_t(n));
    for (MIRROR_REGION_RECORD& m : out) {
        r.Bytes(m.head, sizeof m.head);
        m.xmin = r.F32(); m.xmax = r.F32();
        m.ymin = r.F32(); m.ymax = r.F32();
        m.zmin = r.F32(); m.zmax = r.F32();
        r.Bytes(m.gap, sizeof m.gap);
        m.height = r.F32();
        r.Bytes(m.tail, sizeof m.tail);
    }
    return r.ok;
}
