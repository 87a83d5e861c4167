// libFuzzer target: a level's object file (.fob) on arbitrary bytes, read
// whole as the level load reads it and counted for stars as the progress code
// counts it. Any input must end in a refusal or a result, never in a crash or
// a read outside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "level/object_file_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<OBJECT_FILE_RECORD> records;
    const char* error = nullptr;
    ks::ByteReader whole(data, size);
    if (ReadObjectFile(whole, records, &error) && records.size() > OBJECT_FILE_MAX_RECORDS) __builtin_trap();
    ks::ByteReader count(data, size);
    const int32_t stars = CountObjectFileRecords(count, 50);
    if (stars < 0 || size_t(stars) * OBJECT_FILE_RECORD_SIZE > size) __builtin_trap();
    return 0;
}
