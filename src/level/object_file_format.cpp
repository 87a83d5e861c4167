/*
 * Converts object records to and from their 56-byte form, field by field in the same order on both
 * sides, so a change to one side must be made to the other. The whole-file reader is strict and
 * rejects a bad count, while the counting function takes whatever whole records it finds.
 */
#include "level/object_file_format.h"

#include "platform/vector3_io.h"

void WriteObjectFileRecord(ks::ByteWriter& w, const OBJECT_FILE_RECORD& record)
{
    w.I32(record.type);
    for (int32_t p : record.params) w.I32(p);
    ks::WriteVector3(w, record.position);
    ks::WriteVector3(w, record.up);
    ks::WriteVector3(w, record.look);
}

void WriteObjectFile(ks::ByteWriter& w, const std::vector<OBJECT_FILE_RECORD>& records)
{
    w.U32(uint32_t(records.size()));
    for (const OBJECT_FILE_RECORD& record : records) WriteObjectFileRecord(w, record);
}

bool ReadObjectFileRecord(ks::ByteReader& r, OBJECT_FILE_RECORD& record)
{
    // Checked before the first field, so a partial record is never half filled.
    if (r.Remaining() < OBJECT_FILE_RECORD_SIZE) {
        record = OBJECT_FILE_RECORD{};
        r.Skip(r.Remaining() + 1);   // marks the reader as past its end
        return false;
    }
    record.type = r.I32();
    for (int32_t& p : record.params) p = r.I32();
    record.position = ks::ReadVector3(r);
    record.up = ks::ReadVector3(r);
    record.look = ks::ReadVector3(r);
    return r.ok;
}

bool ReadObjectFile(ks::ByteReader& r, std::vector<OBJECT_FILE_RECORD>& out, const char** error)
{
    out.clear();
    const uint32_t count = r.U32();
    if (!r.ok || count > OBJECT_FILE_MAX_RECORDS) {
        if (error) *error = "Invalid object count";
        return false;
    }
    // Tested before the resize: a count of 3 needs 168 bytes after it. Extra bytes beyond the last
    // record are accepted.
    if (size_t(count) * OBJECT_FILE_RECORD_SIZE > r.Remaining()) {
        if (error) *error = "Truncated frontend objects";
        return false;
    }
    out.resize(count);
    // The result can be ignored here, since the size check already covers each record.
    for (OBJECT_FILE_RECORD& record : out) ReadObjectFileRecord(r, record);
    return true;
}

int32_t CountObjectFileRecords(ks::ByteReader& r, int32_t type)
{
    const uint32_t count = r.U32();
    if (!r.ok) return 0;
    int32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        OBJECT_FILE_RECORD record;
        // Ends the loop at the first short record, so an oversized count costs no extra passes.
        if (!ReadObjectFileRecord(r, record)) break;
        if (record.type == type) found++;
    }
    return found;
}
