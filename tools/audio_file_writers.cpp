/*
 * Turns samples and picture sizes into finished file bytes in memory and leaves storing them to
 * the caller. The Ogg streams are built packet by packet: libogg groups packets into pages, and
 * each page is copied out as a string, headers before data. Theora's headers are mostly packed bit
 * by bit, while the WAV layouts are joined from byte chunks. Output through libsndfile goes by
 * callbacks into a growing memory buffer. No state is kept between calls.
 */
#include "audio_file_writers.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "platform/binary_io.h"

namespace content {
namespace {

// Copies at once, because an ogg_page only points into libogg's buffers, which the next call on
// the stream may reuse.
std::string PageBytes(const ogg_page& page) {
    return std::string(reinterpret_cast<const char*>(page.header), page.header_len) +
           std::string(reinterpret_cast<const char*>(page.body), page.body_len);
}

std::string Bytes(const ks::ByteWriter& w) { return std::string(w.bytes.begin(), w.bytes.end()); }

// Theora packs its headers most significant bit first.
class BitsMsbFirst {
public:
    // Appends the low `bits` bits of `value` (at most 32), highest first. Put(5, 3) on an empty
    // buffer writes 101 and so gives the byte 0xA0: places not yet filled in the last byte stay
    // zero.
    void Put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (value >> b & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
            ++used_;
        }
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    // Counts bits, not bytes; a multiple of 8 means that the next bit needs a new byte.
    size_t used_ = 0;
};

// The fields add up to 336 bits, 42 whole bytes. They carry no tags, so a changed width would
// shift every field after it.
std::string TheoraIdentification(int width, int height, int fps) {
    BitsMsbFirst b;
    for (char c : std::string("\x80theora", 7)) b.Put(static_cast<uint8_t>(c), 8);
    b.Put(3, 8), b.Put(2, 8), b.Put(1, 8);                       // version 3.2.1
    // Rounded up to whole blocks of 16 pixels: a width of 100 gives 115 / 16 = 7 blocks, a coded
    // frame 112 pixels wide.
    b.Put(static_cast<uint32_t>((width + 15) / 16), 16);          // frame size in macro blocks
    b.Put(static_cast<uint32_t>((height + 15) / 16), 16);
    b.Put(static_cast<uint32_t>(width), 24), b.Put(static_cast<uint32_t>(height), 24);   // picture
    b.Put(0, 8), b.Put(0, 8);                                     // picture offset
    b.Put(static_cast<uint32_t>(fps), 32), b.Put(1, 32);          // frame rate
    b.Put(1, 24), b.Put(1, 24);                                   // square pixels
    b.Put(0, 8);                                                  // colour space unspecified
    b.Put(0, 24);                                                 // no nominal bit rate
    b.Put(32, 6);                                                 // quality
    // The low six bits of a granule position count frames since the key frame, so granule 5 from
    // TheoraStillStream reads as key frame 0 plus 5.
    b.Put(6, 5);                                                  // key frame granule shift
    b.Put(0, 2);                                                  // 4:2:0
    b.Put(0, 3);
    return b.Bytes();
}

std::string TheoraComment() {
    const std::string vendor = "Kestrune content generator";
    ks::ByteWriter w;   // the comment header's lengths are little-endian
    w.U8(0x81);
    w.Text("theora");
    w.U32(static_cast<uint32_t>(vendor.size()));
    w.Text(vendor);
    w.U32(0);
    return Bytes(w);
}

// Loop filter limits, quantiser scales and one base matrix for every plane and
// both frame kinds, and 80 Huffman tables that each code the 32 tokens in five
// bits.
std::string TheoraSetup() {
    BitsMsbFirst b;
    for (char c : std::string("\x82theora", 7)) b.Put(static_cast<uint8_t>(c), 8);
    b.Put(7, 3);                                            // limits of 7 bits
    // Falls from 30 to 0; max() matters at qi 62 and 63, where -1 would go out as 127 in seven
    // bits.
    for (int qi = 0; qi < 64; ++qi) b.Put(static_cast<uint32_t>(std::max(0, 30 - qi / 2)), 7);
    // Widths are stored less one, as is the matrix count below. These scales run from 500 down to
    // 500 - 63 * 7 = 59.
    b.Put(9, 4);                                            // AC scales of 10 bits
    for (int qi = 0; qi < 64; ++qi) b.Put(static_cast<uint32_t>(500 - qi * 7), 10);
    b.Put(8, 4);                                            // DC scales of 9 bits
    for (int qi = 0; qi < 64; ++qi) b.Put(static_cast<uint32_t>(220 - qi * 3), 9);
    b.Put(0, 9);                                            // one base matrix
    // Row plus column sets the step, from 16 in the first corner to 16 + 14 * 6 = 100 in the last,
    // so finer detail is quantised more coarsely.
    for (int ci = 0; ci < 64; ++ci) b.Put(static_cast<uint32_t>(16 + (ci / 8 + ci % 8) * 6), 8);
    for (int qti = 0; qti < 2; ++qti) {
        for (int pli = 0; pli < 3; ++pli) {
            // The first set has nothing to copy and so carries no flag. Its range length is stored
            // less one, 62 for the 63 steps from qi 0 to 63; with a single matrix, matrix numbers
            // take no bits.
            if (qti == 0 && pli == 0) {
                b.Put(62, 6);                               // one range over every qi
                continue;
            }
            b.Put(0, 1);                                    // copied
            // Intra planes 1 and 2 go without this bit and copy the plane before them.
            if (qti > 0) b.Put(1, 1);                       // from the same plane of intra frames
        }
    }
    for (int table = 0; table < 80; ++table) {
        // A full tree of depth five in preorder: inner nodes 0, leaves 1 + token.
        auto tree = [&](auto&& self, int depth, uint32_t code) -> void {
            if (depth == 5) {
                b.Put(1, 1);
                b.Put(code, 5);
                return;
            }
            b.Put(0, 1);
            // The path becomes the token: branches 0, 0, 1, 0, 1 lead to token 5, whose code word
            // is thus 00101.
            self(self, depth + 1, code << 1);
            self(self, depth + 1, code << 1 | 1u);
        };
        tree(tree, 0, 0);
    }
    return b.Bytes();
}

// The file behind libsndfile's callbacks. `at` may lie past the end: reads there give nothing, and
// a write fills the gap with zero bytes.
struct MemoryFile {
    std::string bytes;
    sf_count_t at = 0;
};

sf_count_t MemLength(void* u) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(u)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : static_cast<sf_count_t>(m->bytes.size());
    // A target before the start fails and leaves the position as it was.
    if (base + offset < 0) return -1;
    m->at = base + offset;
    return m->at;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    const sf_count_t left = std::max<sf_count_t>(0, static_cast<sf_count_t>(m->bytes.size()) - m->at);
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
}
sf_count_t MemWrite(const void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    // Grows only when the write passes the end, so a header can be rewritten without cutting off
    // the data behind it.
    if (m->bytes.size() < static_cast<size_t>(m->at + count)) m->bytes.resize(static_cast<size_t>(m->at + count));
    std::memcpy(m->bytes.data() + m->at, ptr, static_cast<size_t>(count));
    m->at += count;
    return count;
}
sf_count_t MemTell(void* u) { return static_cast<MemoryFile*>(u)->at; }

// RIFF, WAVE, a "fmt " body and the data.
std::string WavFile(const std::string& fmt, const std::string& data) {
    ks::ByteWriter w;
    w.Text("RIFF");
    // Counts what follows this field: a 16-byte body and 100 bytes of data give 4 + 24 + 108 =
    // 136, in a file of 144 bytes. Both callers pass chunks of even size, so no padding byte is
    // due.
    w.U32(static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    w.Text("WAVE");
    w.Text("fmt ");
    w.U32(static_cast<uint32_t>(fmt.size()));
    return Bytes(w) + fmt + "data" + [&] {
        ks::ByteWriter size;
        size.U32(static_cast<uint32_t>(data.size()));
        return Bytes(size);
    }() + data;
}

// The 16 bytes that both layouts begin with. For 16-bit stereo at 44100 a frame takes 2 * 2 = 4
// bytes and a second 176400.
std::string FmtBody(uint16_t tag, int channels, int rate, int bits) {
    ks::ByteWriter w;
    const int align = bits / 8 * channels;
    w.U16(tag);
    w.U16(static_cast<uint16_t>(channels));
    w.U32(static_cast<uint32_t>(rate));
    w.U32(static_cast<uint32_t>(rate * align));
    w.U16(static_cast<uint16_t>(align));
    w.U16(static_cast<uint16_t>(bits));
    return Bytes(w);
}

} // namespace

// Each finished packet moves on to the page stream before more samples are fed. The result is
// empty if libvorbisenc refuses the settings. `channels` must be positive; samples of an
// incomplete last frame are dropped.
std::vector<std::string> EncodeVorbisPages(const std::vector<float>& interleaved, int channels, int rate,
                                           uint32_t serial, float quality) {
    std::vector<std::string> pages;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return pages;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));
    ogg_packet id, commentPacket, code;
    vorbis_analysis_headerout(&dsp, &comment, &id, &commentPacket, &code);
    ogg_page page;
    // Flushing closes a page that is far from full. Without the second flush, after the other
    // headers, audio could share their page, which Ogg Vorbis forbids.
    ogg_stream_packetin(&stream, &id);
    while (ogg_stream_flush(&stream, &page)) pages.push_back(PageBytes(page));
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &code);
    while (ogg_stream_flush(&stream, &page)) pages.push_back(PageBytes(page));

    const size_t frames = interleaved.size() / channels;
    size_t at = 0;
    bool ended = false;
    // 2500 frames go in as 1024, 1024, 452 and 0. The zero tells libvorbis that the input has
    // ended, so it releases the blocks it held back and marks the last packet.
    while (!ended) {
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    pages.push_back(PageBytes(page));
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) pages.push_back(PageBytes(page));
    ogg_stream_clear(&stream);
    // The block goes before the dsp state it belongs to, and vorbis_info last, because the dsp
    // state refers to it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return pages;
}

std::string JoinPages(const std::vector<std::string>& pages) {
    std::string out;
    for (const std::string& p : pages) out += p;
    return out;
}

// The parts are separate because Ogg wants the beginning pages of all streams in a file before any
// other page, so a caller can mix in another stream.
TheoraPages TheoraStillStream(uint32_t serial, int width, int height, int fps, int frames) {
    TheoraPages out;
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));
    std::string packets[3] = {TheoraIdentification(width, height, fps), TheoraComment(), TheoraSetup()};
    int64_t number = 0;
    // `number` runs on over headers and frames, and only packet 0 gets the beginning mark. libogg
    // copies the bytes, so one empty string serves all the frames.
    auto packetIn = [&](std::string& bytes, int64_t granule, bool last) {
        ogg_packet p{};
        p.packet = reinterpret_cast<unsigned char*>(bytes.data());
        p.bytes = static_cast<long>(bytes.size());
        p.b_o_s = number == 0 ? 1 : 0;
        p.e_o_s = last ? 1 : 0;
        p.granulepos = granule;
        p.packetno = number++;
        ogg_stream_packetin(&stream, &p);
    };
    ogg_page page;
    packetIn(packets[0], 0, false);
    while (ogg_stream_flush(&stream, &page)) out.beginning += PageBytes(page);
    packetIn(packets[1], 0, false);
    packetIn(packets[2], 0, false);
    while (ogg_stream_flush(&stream, &page)) out.headers += PageBytes(page);
    std::string empty;
    constexpr int kFramesPerPage = 8;
    for (int f = 1; f <= frames; ++f) {
        packetIn(empty, f, f == frames);   // a repeat of the picture before: frame f after key frame 0
        // 20 frames give pages of 8, 8 and 4.
        if (f % kFramesPerPage == 0 || f == frames)
            while (ogg_stream_flush(&stream, &page)) out.frames.push_back(PageBytes(page));
    }
    ogg_stream_clear(&stream);
    return out;
}

std::string SndfileBytes(int format, int channels, int rate, const std::vector<int16_t>& interleaved) {
    SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
    MemoryFile memory;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return {};
    const bool mp3 = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (mp3) {
        // The best quality at a constant rate: the default is a low bit rate that loses level.
        double best = 0.0;
        int constant = SF_BITRATE_MODE_CONSTANT;
        // Both settings must reach the encoder before the first samples; 0.0 is libsndfile's best
        // quality.
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &best, sizeof(best));
        sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof(constant));
    }
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / channels);
    bool written = false;
    if (mp3) {
        // libsndfile's MP3 encoder is fed floats: from 16-bit samples it adds
        // high-frequency noise and loses level.
        std::vector<float> values(interleaved.size());
        // Maps -32768 to -1.0 and 32767 to just under 1.0.
        for (size_t i = 0; i < values.size(); ++i) values[i] = interleaved[i] / 32768.0f;
        written = sf_writef_float(file, values.data(), frames) == frames;
    } else {
        written = sf_writef_short(file, interleaved.data(), frames) == frames;
    }
    // Closing still writes through the callbacks, such as the encoder's last data, so memory.bytes
    // is complete only afterwards.
    sf_close(file);
    return written ? memory.bytes : std::string();
}

std::string FloatWav(const std::vector<float>& interleaved, int channels, int rate) {
    std::string data(interleaved.size() * 4, '\0');
    // A raw copy: WAV wants little-endian floats, so the host must store them that way.
    std::memcpy(data.data(), interleaved.data(), data.size());
    return WavFile(FmtBody(3, channels, rate, 32), data);
}

std::string ExtensiblePcmWav(const std::vector<int16_t>& interleaved, int channels, int rate) {
    static const unsigned char kPcmFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    ks::ByteWriter ext;
    // Counts the bytes after this field: 2 of valid bits, 4 of channel mask and the 16 of
    // kPcmFormat.
    ext.U16(22);                                   // extension size
    ext.U16(16);                                   // valid bits
    ext.U32(channels == 1 ? 0x4u : 0x3u);          // front centre, or front left and right
    std::string fmt = FmtBody(0xFFFE, channels, rate, 16) + Bytes(ext) +
                      std::string(reinterpret_cast<const char*>(kPcmFormat), sizeof kPcmFormat);
    ks::ByteWriter data;
    for (int16_t s : interleaved) data.I16(s);
    return WavFile(fmt, Bytes(data));
}

} // namespace content
