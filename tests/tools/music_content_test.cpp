// The generated music (game/, written by scripts/content): every stock level
// names CD tracks that exist, the CD tracks are stereo 44.1 kHz pieces of 20 to
// 40 s that decode, and the video fixture carries its Theora stream first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/music_stream.h"
#include "audio/ogg_demux.h"
#include "audio/sound_decoders.h"
#include "level/level_info.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
const fs::path kGame = fs::path(KESTRUNE_SOURCE_DIR) / "game";

// The file number runs two ahead of the index, so index 0 gives redbook/track02.ogg and index 10
// gives redbook/track12.ogg. The name is relative and resolves only with kGame as the current
// directory.
std::string Track(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "redbook/track%02d.ogg", index + 2);
    return name;
}

class GeneratedMusic : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so cwd_ stays empty and the test body does not run.
        if (!fs::is_directory(kGame / "redbook")) GTEST_SKIP() << "run scripts/content first";
        cwd_.emplace(kGame);
    }
    // Optional, so that the directory change can wait until SetUp has found the content.
    std::optional<kstest::ScopedCurrentDir> cwd_;
};

TEST_F(GeneratedMusic, EveryStockLevelPlaysCdTracksThatExist) {
    const char* levels[] = {"track_00", "track_01", "track_02", "track_03", "track_04", "track_05", "track_06",
                            "track_07", "track_08", "track_09", "track_10", "track_11", "track_12", "frontend",
                            "intro", "stunts", "track_16", "track_17", "track_18", "track_19", "track_20"};
    // ReadLevelInfo overwrites this global, so it is put back at the end. The checks between are
    // EXPECTs, which do not return early and skip that.
    const LEVEL_INFO saved = gLevelInfo;
    for (const char* level : levels) {
        ReadLevelInfo(level, ("levels\\" + std::string(level)).c_str(), false);
        const int first = gLevelInfo.REDBOOK[0], last = gLevelInfo.REDBOOK[1];
        EXPECT_GE(first, 0) << level;
        EXPECT_LE(first, last) << level;
        EXPECT_LE(last, 10) << level << ": the podium tracks are not level music";
        // Both ends of the range count: equal values name one track. A reversed range skips this
        // loop and is reported by the check above.
        for (int i = first; i <= last; ++i) EXPECT_EQ(FindRedbookTrack(i), Track(i)) << level;
    }
    ReadLevelInfo("vorrowstunt", "levels\\vorrowstunt", false);
    EXPECT_STREQ(gLevelInfo.MUSIC, "levels\\vorrowstunt\\custom\\music\\");
    EXPECT_EQ(ListMusicFiles(LevelMusicPath(gLevelInfo.MUSIC, nullptr)),
              std::vector<std::string>{"levels/vorrowstunt/custom/music/Liveset.ogg"});
    gLevelInfo = saved;
}

TEST_F(GeneratedMusic, CdTracksAreStereoPiecesOfTwentyToFortySeconds) {
    std::vector<int64_t> lengths;
    for (int i = 0; i < kRedbookTrackCount; ++i) {
        const std::unique_ptr<MusicStream> stream = OpenOggMusicStream(Track(i).c_str());
        ASSERT_NE(stream, nullptr) << Track(i);
        EXPECT_EQ(stream->window.channels, 2u);
        EXPECT_EQ(stream->window.rate, 44100u);
        const int64_t frames = GetOggStreamLength(*stream);
        EXPECT_GE(frames, 20 * 44100) << Track(i);
        EXPECT_LE(frames, 40 * 44100) << Track(i);
        // Added before the comparison, whose bound leaves out this last entry, so a track is not
        // compared with itself.
        lengths.push_back(frames);
        // Not a copy of another track: the tempi differ, and so do the lengths.
        for (size_t k = 0; k + 1 < lengths.size(); ++k) EXPECT_NE(lengths[k], frames) << Track(i);
    }
}

TEST_F(GeneratedMusic, TheVideoFixtureCarriesTheoraFirstAndAVorbisSoundtrack) {
    std::ifstream in("levels/quorrin/flyover.ogg", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened reads as empty and stops here, before the header bytes are
    // indexed.
    ASSERT_GT(bytes.size(), 100u);
    // The first page begins the Theora stream with its identification header.
    ASSERT_EQ(bytes.compare(0, 4, "OggS"), 0);
    EXPECT_EQ(bytes[5] & 0x02, 0x02);
    // An Ogg page header has 27 fixed bytes, then a segment table whose entry count is byte 26.
    // One segment puts the payload at 28. The cast keeps counts above 127 from turning negative
    // where char is signed.
    const size_t payload = 27 + static_cast<unsigned char>(bytes[26]);
    EXPECT_EQ(bytes.compare(payload, 7, "\x80theora"), 0);
    // Big-endian, as Theora stores its header fields: bytes 0x00 0x14 give 20.
    const auto u16 = [&](size_t at) { return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]); };
    // The width follows the 7-byte signature and 3 version bytes. Macro blocks are 16 pixels wide,
    // so 20 by 15 is a 320 by 240 frame.
    EXPECT_EQ(u16(payload + 10), 20) << "frame width in macro blocks";
    EXPECT_EQ(u16(payload + 12), 15);
    const std::vector<uint8_t> vorbis = ExtractOggVorbisStream("levels/quorrin/flyover.ogg");
    ASSERT_FALSE(vorbis.empty());
    EXPECT_LT(vorbis.size(), bytes.size()) << "the video pages are left out";
    const std::unique_ptr<MusicStream> stream = OpenOggMusicStream("levels/quorrin/flyover.ogg");
    ASSERT_NE(stream, nullptr);
    EXPECT_GT(GetOggStreamLength(*stream), 1000);
}

} // namespace
