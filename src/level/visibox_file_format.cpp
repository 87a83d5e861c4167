/*
 * Both functions handle the fields one by one in the same order, so a change to either needs the
 * same change in the other.
 */
#include "level/visibox_file_format.h"

void WriteVisiboxFile(ks::ByteWriter& w, const std::vector<VISIBOX_RECORD>& boxes)
{
    w.U32(uint32_t(boxes.size()));
    for (const auto& b : boxes) {
        w.U8(b.flags); w.U8(b.id); w.Bytes(b.unused, 2);
        w.F32(b.xmin); w.F32(b.xmax); w.F32(b.ymin); w.F32(b.ymax); w.F32(b.zmin); w.F32(b.zmax);
    }
}

bool ReadVisiboxFile(ks::ByteReader& r, std::vector<VISIBOX_RECORD>& out)
{
    out.clear();
    uint32_t n = r.U32();
    // Checked before the resize: a count of 3 needs 84 bytes after it, and with fewer the function
    // returns false.
    if (!r.ok || size_t(n) * 28 > r.Remaining()) return false;
    out.resize(n);
    for (auto& b : out) {
        b.flags = r.U8(); b.id = r.U8(); r.Bytes(b.unused, 2);
        b.xmin = r.F32(); b.xmax = r.F32(); b.ymin = r.F32(); b.ymax = r.F32(); b.zmin = r.F32(); b.zmax = r.F32();
    }
    return r.ok;
}
