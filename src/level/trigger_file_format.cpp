#include "level/trigger_file_format.h"

#include "platform/vector3_io.h"

void WriteTriggerFileRecord(ks::ByteWriter& w, const TRIGGER_FILE_RECORD& record)
{
    w.I32(record.kind);
    w.I32(record.parameter);
    ks::WriteVector3(w, record.centre);
    for (const VECTOR3& axis : record.axes) ks::WriteVector3(w, axis);
    ks::WriteVector3(w, record.halfSizes);
}

void WriteTriggerFile(ks::ByteWriter& w, const std::vector<TRIGGER_FILE_RECORD>& records)
{
    w.U32(uint32_t(records.size()));
    for (const TRIGGER_FILE_RECORD& record : records) WriteTriggerFileRecord(w, record);
}

bool ReadTriggerFileRecord(ks::ByteReader& r, TRIGGER_FILE_RECORD& record)
{
    if (r.Remaining() < TRIGGER_FILE_RECORD_SIZE) {
        record = TRIGGER_FILE_RECORD{};
        r.Skip(r.Remaining() + 1);   // marks the reader as past its end
        return false;
    }
    record.kind = r.I32();
    record.parameter = r.I32();
    record.centre = ks::ReadVector3(r);
    for (VECTOR3& axis : record.axes) axis = ks::ReadVector3(r);
    record.halfSizes = ks::ReadVector3(r);
    return r.ok;
}

bool ReadTriggerFile(ks::ByteReader& r, std::vector<TRIGGER_FILE_RECORD>& out)
{
    out.clear();
    const uint32_t count = r.U32();
    // The count is bounded by the bytes that follow it before anything is
    // made for it: no count can make the reader run past the end.
    if (!r.ok || count > r.Remaining() / TRIGGER_FILE_RECORD_SIZE) return false;
    out.resize(count);
    for (TRIGGER_FILE_RECORD& record : out)
        if (!ReadTriggerFileRecord(r, record)) {
            out.clear();
            return false;
        }
    return true;
}
