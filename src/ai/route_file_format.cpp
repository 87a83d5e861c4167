/*
 * Converts AI route records to and from bytes one field at a time, so the order of the calls sets
 * the file layout. Each writer is paired with a reader that takes the same fields in the same
 * order, so a change to one must be made in both. The readers check the record count against the
 * bytes left before they size a vector, so a damaged count fails early instead of causing a huge
 * allocation.
 */
#include "ai/route_file_format.h"

void WriteAiZoneFile(ks::ByteWriter& w, const std::vector<AI_ZONE_RECORD>& zones)
{
    w.U32(uint32_t(zones.size()));
    for (const auto& z : zones) {
        w.I32(z.id);
        for (float f : z.centre) w.F32(f);
        for (const auto& a : z.axis) for (float f : a) w.F32(f);
        for (float f : z.halfSize) w.F32(f);
    }
}

bool ReadAiZoneFile(ks::ByteReader& r, std::vector<AI_ZONE_RECORD>& out)
{
    out.clear();
    uint32_t n = r.U32();
    // A record takes 64 bytes, so 3 zones need 192 left in the reader; bytes after the last record
    // are accepted.
    if (!r.ok || size_t(n) * 64 > r.Remaining()) return false;
    out.resize(n);
    for (auto& z : out) {
        z.id = r.I32();
        for (auto& f : z.centre) f = r.F32();
        for (auto& a : z.axis) for (auto& f : a) f = r.F32();
        for (auto& f : z.halfSize) f = r.F32();
    }
    return r.ok;
}

void WriteAiNodeFile(ks::ByteWriter& w, const AI_NODE_FILE_DATA& d)
{
    w.I16(int16_t(d.nodes.size()));
    w.I16(d.splitFlag);
    for (const auto& n : d.nodes) {
        w.U8(n.type); w.U8(n.flags); w.U8(n.weaponHints); w.U8(n.pad);
        w.F32(n.racingLine); w.F32(n.kept8); w.F32(n.attackLine); w.F32(n.unused16);
        w.F32(n.kept20); w.F32(n.kept24);
        w.I32(n.prev[0]); w.I32(n.prev[1]); w.I32(n.next[0]); w.I32(n.next[1]);
        w.F32(n.keptB); for (float f : n.edgeB) w.F32(f);
        w.F32(n.keptA); for (float f : n.edgeA) w.F32(f);
    }
    w.I32(d.startNode);
    w.I32(d.reserved);
}

bool ReadAiNodeFile(ks::ByteReader& r, AI_NODE_FILE_DATA& d)
{
    d = {};
    int16_t n = r.I16();
    d.splitFlag = r.I16();
    // Each node takes 76 bytes and the two closing integers take 8. The limit of 16383 lets
    // SplitBranches double the nodes and still count them in an int16_t, as 2 * 16383 is 32766.
    if (!r.ok || n < 1 || n > 16383 || d.splitFlag < 0 || size_t(n) * 76 + 8 > r.Remaining()) return false;
    d.nodes.resize(size_t(n));
    for (auto& x : d.nodes) {
        x.type = r.U8(); x.flags = r.U8(); x.weaponHints = r.U8(); x.pad = r.U8();
        x.racingLine = r.F32(); x.kept8 = r.F32(); x.attackLine = r.F32(); x.unused16 = r.F32();
        x.kept20 = r.F32(); x.kept24 = r.F32();
        x.prev[0] = r.I32(); x.prev[1] = r.I32(); x.next[0] = r.I32(); x.next[1] = r.I32();
        x.keptB = r.F32(); for (auto& f : x.edgeB) f = r.F32();
        x.keptA = r.F32(); for (auto& f : x.edgeA) f = r.F32();
    }
    d.startNode = r.I32();
    d.reserved = r.I32();
    return r.ok;
}

void WritePositionNodeFile(ks::ByteWriter& w, const POSITION_NODE_FILE_DATA& d)
{
    w.U32(uint32_t(d.nodes.size()));
    w.I32(d.startNode);
    w.F32(d.lapLength);
    for (const auto& n : d.nodes) {
        for (float f : n.pos) w.F32(f);
        w.F32(n.remaining);
        for (int32_t i : n.prev) w.I32(i);
        for (int32_t i : n.next) w.I32(i);
    }
}

bool ReadPositionNodeFile(ks::ByteReader& r, POSITION_NODE_FILE_DATA& d)
{
    d = {};
    uint32_t n = r.U32();
    if (!r.ok) return false;
    // A zero count succeeds at once and leaves startNode and lapLength at 0, even if the file
    // holds values for them.
    if (n == 0) return true;
    d.startNode = r.I32();
    d.lapLength = r.F32();
    if (!r.ok || size_t(n) * 48 > r.Remaining()) return false;
    d.nodes.resize(n);
    for (auto& x : d.nodes) {
        for (auto& f : x.pos) f = r.F32();
        x.remaining = r.F32();
        for (auto& i : x.prev) i = r.I32();
        for (auto& i : x.next) i = r.I32();
    }
    return r.ok;
}
