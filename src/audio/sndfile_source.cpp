#include "audio/sndfile_source.h"

#include <cstring>
#include <stdexcept>

#include "audio/vorbis_file_io.h"

namespace {

FILE* AsFile(void* user) { return static_cast<FILE*>(user); }

sf_count_t FileLength(void* user) {
    FILE* file = AsFile(user);
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    fseeko(file, here, SEEK_SET);
    return end;
}

sf_count_t FileSeek(sf_count_t offset, int whence, void* user) {
    if (fseeko(AsFile(user), offset, whence) != 0) return -1;
    return ftello(AsFile(user));
}

sf_count_t FileRead(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(std::fread(ptr, 1, static_cast<size_t>(count), AsFile(user)));
}

sf_count_t FileTell(void* user) { return ftello(AsFile(user)); }

SF_VIRTUAL_IO gFileIo = {FileLength, FileSeek, FileRead, nullptr, FileTell};

// True when the first page that an Ogg reader finds in the file (skipping what
// does not sync, as libsndfile does) begins a Vorbis stream.
bool FirstOggPageBeginsVorbis(FILE* file) {
    constexpr size_t kSearchBytes = 65536;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool vorbis = false;
    for (size_t read = 0; read < kSearchBytes;) {
        char* buffer = ogg_sync_buffer(&sync, 4096);
        const size_t got = buffer ? std::fread(buffer, 1, 4096, file) : 0;
        if (got == 0) break;
        ogg_sync_wrote(&sync, static_cast<long>(got));
        read += got;
        ogg_page page;
        int result;
        while ((result = ogg_sync_pageout(&sync, &page)) == -1) {}
        if (result == 1) {
            vorbis = !ogg_page_continued(&page) && page.body_len >= 7 && page.body[0] == 1 &&
                     std::memcmp(page.body + 1, "vorbis", 6) == 0;
            break;
        }
    }
    ogg_sync_clear(&sync);
    return vorbis;
}

// True for an Ogg file whose Vorbis stream libvorbisfile refuses, when
// libsndfile would take the file for Ogg Vorbis. libsndfile (1.2.0) leaks the
// Vorbis codec set-up (vorbis_info_init) of such a file when it refuses it
// in turn, so it never sees one.
bool HasBrokenVorbisHeaders(FILE* file) {
    char magic[4];
    const bool ogg = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    bool broken = false;
    if (ogg && fseeko(file, 0, SEEK_SET) == 0 && FirstOggPageBeginsVorbis(file) && fseeko(file, 0, SEEK_SET) == 0) {
        OggVorbis_File vorbis;
        broken = ov_test_callbacks(file, &vorbis, nullptr, 0, kVorbisBorrowedFile) != 0;
        if (!broken) ov_clear(&vorbis);
    }
    fseeko(file, 0, SEEK_SET);
    return broken;
}

} // namespace

SndfileSource::SndfileSource(FILE* file, const SF_INFO& info) : info_(info) {
    if (!file || fseeko(file, 0, SEEK_SET) != 0) return;
    if (info.format == 0 && HasBrokenVorbisHeaders(file)) return;   // only a file to recognise can be one
    sndfile_ = sf_open_virtual(&gFileIo, SFM_READ, &info_, file);
}

SndfileSource::~SndfileSource() {
    if (sndfile_) sf_close(sndfile_);
}

bool SndfileSource::ReadAll(std::vector<int16_t>& out, int16_t (*convert)(float), size_t maxSamples) {
    constexpr sf_count_t kBlockFrames = 4096;
    const size_t channels = static_cast<size_t>(info_.channels);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    for (;;) {
        const sf_count_t frames = sf_readf_float(sndfile_, block.data(), kBlockFrames);
        if (frames <= 0) break;
        const size_t samples = static_cast<size_t>(frames) * channels;
        if (samples > maxSamples - out.size()) throw std::runtime_error("Custom music too large or invalid PCM");
        for (size_t i = 0; i < samples; ++i) out.push_back(convert(block[i]));
    }
    return sf_error(sndfile_) == SF_ERR_NO_ERROR;
}
