// libFuzzer target for the Ogg demultiplexer: the input is an Ogg file (its
// pages in any order, of any streams). What comes out is a run of whole pages
// of one stream, the first a beginning page carrying a Vorbis identification
// header, never more than the limit (lowered here to 64 KiB).
//
//   build/fuzz/fuzz/ogg_demux_fuzz corpus/ fuzz/seeds/ogg_demux_fuzz/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "audio/ogg_demux.h"
#include "audio/owned_file.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    OwnedFile file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!file) return 0;
    constexpr size_t kLimit = 65536;
    std::vector<uint8_t> pages;
    try {
        pages = ExtractOggVorbisPages(file.get(), kLimit);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Check(pages.size() <= kLimit && pages.size() <= size);
    // Walk the pages back: whole, one serial, the first a Vorbis beginning.
    size_t at = 0;
    while (at < pages.size()) {
        Check(pages.size() - at >= 27 && std::memcmp(&pages[at], "OggS", 4) == 0 && pages[at + 4] == 0);
        Check(U32(&pages[at + 14]) == U32(&pages[14]));
        const size_t segments = pages[at + 26];
        Check(pages.size() - at >= 27 + segments);
        size_t payload = 0;
        for (size_t i = 0; i < segments; ++i) payload += pages[at + 27 + i];
        if (at == 0) {
            Check(pages[5] & 0x02);
            Check(payload >= 7 && pages[27 + segments] == 1 && std::memcmp(&pages[28 + segments], "vorbis", 6) == 0);
        }
        at += 27 + segments + payload;
        Check(at <= pages.size());
    }
    return 0;
}
