/*
 * Converts instance placements to and from their 72-byte form, with the file functions adding a
 * count in front and leaving each record to the record functions, whose field orders must match.
 */
#include "level/instance_file_format.h"

void WriteFinRecord(ks::ByteWriter& w, const FIN_RECORD& rec)
{
    w.Bytes(rec.model, 9);
    w.I8(rec.red); w.I8(rec.green); w.I8(rec.blue);
    w.U32(rec.envColour);
    w.U8(rec.priority);
    w.U8(rec.flags);
    // Written back as they were read; they also keep lodBias at byte 20.
    w.Bytes(rec.unused, 2);
    w.F32(rec.lodBias);
    for (float f : rec.pos) w.F32(f);
    for (float f : rec.matrix) w.F32(f);
}

FIN_RECORD ReadFinRecord(ks::ByteReader& r)
{
    FIN_RECORD rec{};
    r.Bytes(rec.model, 9);
    rec.red = r.I8(); rec.green = r.I8(); rec.blue = r.I8();
    rec.envColour = r.U32();
    rec.priority = r.U8();
    rec.flags = r.U8();
    r.Bytes(rec.unused, 2);
    rec.lodBias = r.F32();
    for (auto& f : rec.pos) f = r.F32();
    for (auto& f : rec.matrix) f = r.F32();
    return rec;
}

void WriteFinFile(ks::ByteWriter& w, const std::vector<FIN_RECORD>& recs)
{
    w.U32(uint32_t(recs.size()));
    for (const auto& rec : recs) WriteFinRecord(w, rec);
}

bool ReadFinFile(ks::ByteReader& r, std::vector<FIN_RECORD>& out)
{
    out.clear();
    uint32_t n = r.U32();
    // Both limits are tested before allocating; the largest accepted file holds 1024 records, or
    // 73728 bytes.
    if (!r.ok || n > kMaxFinInstances || size_t(n) * 72 > r.Remaining()) return false;
    out.resize(n);
    for (auto& rec : out) rec = ReadFinRecord(r);
    return r.ok;
}
