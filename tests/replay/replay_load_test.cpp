// Loading replays for viewing on the race fixture's content: the header and
// content refusals of both modes, the frame checks of the full load, what a
// load installs, and that a refused load leaves the installed replay alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/menu/message_pages.h"
#include "frontend/state_engine.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "objects/object_types.h"
#include "race/race_setup.h"
#include "race/split_screen.h"
#include "race/session_state.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_stream.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_screens.h"
#include "frontend/menu/menu_controller.h"
#include "replay/replay_recording.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "race/race_fixture.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

namespace fs = std::filesystem;

// File offset of the raw RACE_SETUP block. The tests below add field offsets to it by number: 0
// local entry, 4 entry count, 8 humans, 12 game mode, 16 laps, 20 mirror, 24 reverse, 32 pickups
// and 36 level folder. A change to the layout of RACE_SETUP must be carried into these numbers by
// hand.
constexpr size_t kSetup = REPLAY_HEADER_SETUP_OFFSET;
// Default length of a test recording. Samples lie 125 ms apart from 0, so the last of the twelve
// is at 11 * 125 = 1375 ms.
constexpr uint32_t kFrames = 12;

// Overwrites four bytes in place without growing the vector, so at + 4 must not exceed its size.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Counts from the start of the file, for damaging recorded bytes. EntryField below counts from the
// start of header.raceSetup instead, so the two offsets are not interchangeable.
size_t EntryAt(int32_t i, size_t field) { return kSetup + offsetof(RACE_SETUP, entries) + size_t(i) * sizeof(GRID_ENTRY) + field; }

// Copies the value out because raceSetup is a plain byte array. It reads four bytes, so it only
// suits 32-bit fields of GRID_ENTRY.
int32_t EntryField(const ReplayHeader& header, int32_t i, size_t field)
{
    int32_t v;
    std::memcpy(&v, header.raceSetup + offsetof(RACE_SETUP, entries) + size_t(i) * sizeof(GRID_ENTRY) + field, 4);
    return v;
}

// Clears the whole field first and copies at most REPLAY_PATH_SIZE - 1 bytes, so a terminator
// always remains and no tail of a longer earlier path survives. The cases that need an
// unterminated path use memset on the field instead.
void CopyPath(char (&out)[REPLAY_PATH_SIZE], const std::string& path)
{
    std::memset(out, 0, sizeof out);
    std::memcpy(out, path.data(), std::min(path.size(), sizeof out - 1));
}

// Lists the expanded copies in the cache folder under the current directory. The error_code form
// of directory_iterator turns a missing folder into an empty list, which the tests read as no copy
// left behind.
std::vector<std::string> ExpandedFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& e : fs::directory_iterator("cache", error))
        if (e.path().filename().string().rfind("replay-expanded-", 0) == 0) files.push_back(e.path().filename().string());
    return files;
}

// Builds a header for an eight-entry race in SetUp and lets each test alter header_ or the
// samples. Record then encodes both into file bytes, Write puts them on disk, and LoadError runs
// the loader and returns its message. Changes to header_ must come before Record, while damage to
// the encoded bytes comes between Record and Write.
class ReplayLoad : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        // Samples makes eight players and several tests loop over eight entries, so another grid
        // size would make their expectations meaningless.
        ASSERT_EQ(gRaceSetup.entryCount, 8);
        InitReplayHeader(header_);
        SetReplayHeaderSetup(header_, gRaceSetup);
        // The paths are taken from the entries' own car and skin indexes, so the untouched header
        // names only content of the fixture's catalogue.
        for (int32_t i = 0; i < gRaceSetup.entryCount; i++) {
            const GRID_ENTRY& e = gRaceSetup.entries[i];
            CopyPath(header_.carPaths[i], GetCarCataloguePath(e.car));
            CopyPath(header_.skinPaths[i], GetCarSkinImagePath(e.car, e.skin));
        }
    }
    // A load leaves its results in globals, which outlive the test object. They are put back here
    // before the base fixture is torn down, or the next test would start with a replay still
    // installed or queued.
    void TearDown() override
    {
        CloseReplayStream(gReplayStream);
        InitReplayDecodeContext(gReplayDecodeContext);
        InitReplayHeader(gReplayHeader);
        gReplayFrameOffsets.clear();
        gReplayFrameTimes.clear();
        gReplayFrameSounds.clear();
        gReplayLapMarkers.clear();
        gQueuedReplayPath.clear();
        gReplayPending = false;
        gReplayViewing = false;
        RaceFixture::TearDown();
    }

    static std::vector<ReplayState> Samples(uint32_t frames = kFrames, uint32_t seed = 7)
    {
        // The 8 must match the entry count in header_, since a full load refuses players in slots
        // beyond it.
        return kstest::MakeRecordingSamples(frames, 8, seed);
    }
    // The replay file the writer makes of the samples under the fixture's header.
    std::vector<uint8_t> Record(std::vector<ReplayState> samples) const
    {
        // Uses EXPECT rather than ASSERT, because a fatal gtest assertion returns from the
        // function and needs a void return type.
        kstest::Recording recording = kstest::RecordReplay(std::move(samples), header_);
        EXPECT_FALSE(recording.failed);
        return recording.file;
    }
    // The view is given an explicit length, so zero bytes in the recording do not cut it short.
    // Tests that use two replays at once pass separate names.
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "race.ktr") const
    {
        return scratch_.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            .string();
    }
    // Turns a refusal into its message and a successful load into an empty string, so one
    // comparison covers both outcomes. Only exceptions derived from std::exception are caught;
    // anything else fails the test by itself.
    static std::string LoadError(const std::string& path, bool queueOnly)
    {
        try {
            LoadReplayFile(path, queueOnly);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    ReplayHeader header_;
    kstest::ScratchDir scratch_;
};

TEST_F(ReplayLoad, HeaderRefusals)
{
    const std::vector<uint8_t> good = Record(Samples());
    // Each case damages one thing in an otherwise good file. Bare offsets address the file header:
    // 8 is the version, 12 the header size and 16 the frame count. The range cases sit just
    // outside the limit where they can: with eight entries the local entry may be 0 to 7, so 8 is
    // refused.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"magic", [](auto& b) { b[3] = 'X'; }},
        {"version", [](auto& b) { PutU32(b, 8, 10); }},
        {"header size", [](auto& b) { PutU32(b, 12, 17500); }},
        {"no frames", [](auto& b) { PutU32(b, 16, 0); }},
        {"too many frames", [](auto& b) { PutU32(b, 16, REPLAY_FRAME_LIMIT + 1); }},
        {"no entries", [](auto& b) { PutU32(b, kSetup + 4, 0); }},
        {"31 entries", [](auto& b) { PutU32(b, kSetup + 4, 31); }},
        {"rules value 4", [](auto& b) { PutU32(b, REPLAY_HEADER_RULES_OFFSET, 4); }},
        {"local entry past the entries", [](auto& b) { PutU32(b, kSetup, 8); }},
        {"negative local entry", [](auto& b) { PutU32(b, kSetup, uint32_t(-1)); }},
        {"level name without NUL", [](auto& b) { std::memset(b.data() + kSetup + 36, 'a', 260); }},
        {"laps 500", [](auto& b) { PutU32(b, kSetup + 16, 500); }},
        {"mirror 2", [](auto& b) { PutU32(b, kSetup + 20, 2); }},
        {"reverse 7", [](auto& b) { PutU32(b, kSetup + 24, 7); }},
        {"frontend game mode", [](auto& b) { PutU32(b, kSetup + 12, GAME_MODE_FRONTEND); }},
        {"more humans than entries", [](auto& b) { PutU32(b, kSetup + 8, 9); }},
        {"an entry of kind 2", [](auto& b) { PutU32(b, EntryAt(3, offsetof(GRID_ENTRY, kind)), 2); }},
        {"only the magic", [](auto& b) { b.resize(8); }},
        {"a header one byte short", [](auto& b) { b.resize(REPLAY_HEADER_SIZE - 1); }},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy for each case, so damage does not add up and the message
        // belongs to this case alone.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = Write(bytes);
        for (bool queueOnly : {true, false})
            EXPECT_EQ(LoadError(path, queueOnly), "Unsupported or damaged replay")
                << c.what << (queueOnly ? " (queue only)" : " (full)");
    }
    // Checked after every case has run in both modes: no refusal may have queued a path, raised
    // the pending flag or left an expanded copy on disk.
    EXPECT_FALSE(gReplayPending);
    EXPECT_TRUE(gQueuedReplayPath.empty());
    EXPECT_TRUE(ExpandedFiles().empty());
    EXPECT_EQ(LoadError(Write(good), false), "");   // the unchanged file loads
}

TEST_F(ReplayLoad, ContentRefusals)
{
    // The header is changed before recording, so the file itself is well formed and only the
    // content it names is at fault. The last case expects an empty message: car paths match the
    // catalogue whatever their letter case.
    const struct {
        const char* what;
        std::function<void(ReplayHeader&)> change;
        const char* message;
    } cases[] = {
        {"unknown level",
         [](ReplayHeader& h) { std::strcpy(reinterpret_cast<char*>(h.raceSetup) + 36, "D:\\levels\\no_such_track"); },
         "Replay track is not installed"},
        {"car path of no catalogue car", [](ReplayHeader& h) { CopyPath(h.carPaths[2], "D:\\cars\\nowhere\\parameters.txt"); },
         "A replay car is not installed"},
        {"unknown skin", [](ReplayHeader& h) { CopyPath(h.skinPaths[1], "cars/car01/car_purple.bmp"); },
         "A replay skin is not installed"},
        {"car path without terminator", [](ReplayHeader& h) { std::memset(h.carPaths[3], 'c', REPLAY_PATH_SIZE); },
         "Invalid replay identity"},
        {"skin path without terminator", [](ReplayHeader& h) { std::memset(h.skinPaths[7], 's', REPLAY_PATH_SIZE); },
         "Invalid replay identity"},
        {"entry name without terminator",
         [](ReplayHeader& h) {
             // Fills the name of entry 4, 36 bytes into GRID_ENTRY, to its full size so that no
             // terminator is left in the field.
             std::memset(h.raceSetup + offsetof(RACE_SETUP, entries) + 4 * sizeof(GRID_ENTRY) + 36, 'n', GRID_NAME_SIZE);
         },
         "Invalid replay identity"},
        {"car paths in upper case",
         [](ReplayHeader& h) {
             // The cast to unsigned char is needed because std::toupper is undefined for negative
             // values other than EOF, and char may be signed.
             for (auto& path : h.carPaths)
                 for (char& ch : path) ch = char(std::toupper((unsigned char)ch));
         },
         ""},
    };
    for (const auto& c : cases) {
        // The header is put back once the file is written, so the next case starts from a valid
        // one.
        const ReplayHeader saved = header_;
        c.change(header_);
        const std::string path = Write(Record(Samples(3)));
        header_ = saved;
        for (bool queueOnly : {true, false})
            EXPECT_EQ(LoadError(path, queueOnly), c.message) << c.what << (queueOnly ? " (queue only)" : " (full)");
    }
}

TEST_F(ReplayLoad, AnUninstalledTrackFileIsRefused)
{
    const std::string path = Write(Record(Samples(3)));
    // One missing file of the track is enough for a refusal, and the queue-only load already
    // notices it.
    HideFile("levels/track_00/track_00.ncp");
    EXPECT_EQ(LoadError(path, true), "Replay track is not installed");
}

TEST_F(ReplayLoad, ARemovedCarFolderIsRefusedInBothModes)
{
    const std::string path = Write(Record(Samples(3)));
    const std::string folder = CatalogueFolderName(header_.carPaths[5]);
    // An empty name would make the path below "cars/", hiding the whole car folder instead of the
    // one belonging to entry 5.
    ASSERT_FALSE(folder.empty());
    HideFile("cars/" + folder);
    testing::internal::CaptureStdout();
    // Rebuilds the catalogue after the folder has gone, so that the loader looks the car up in a
    // list that reflects the removal. Whatever discovery prints is captured and dropped.
    DiscoverContent();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LoadError(path, true), "A replay car is not installed");
    EXPECT_EQ(LoadError(path, false), "A replay car is not installed");
}

TEST_F(ReplayLoad, TheGridIsRewrittenWithThisMachinesCarsAndSkins)
{
    // The index depends on what discovery found, so the car is looked up by name, and -1 fails the
    // assertion if it is missing. Two skins are required so that entry 2 can expect skin 1, which
    // a fallback to skin 0 could not satisfy.
    int32_t plovast = -1;
    for (int32_t c = 0; c < gCarCount; c++)
        if (std::string(GetCarCataloguePath(c)).find("plovast") != std::string::npos) plovast = c;
    ASSERT_GE(plovast, 0);
    ASSERT_EQ(GetCarSkinCount(plovast), 2);
    // Entry 2 drives plovast's second skin; the recorded indexes mean nothing here.
    CopyPath(header_.carPaths[2], GetCarCataloguePath(plovast));
    CopyPath(header_.skinPaths[2], GetCarSkinImagePath(plovast, 1));
    for (int32_t i = 0; i < 8; i++) {
        uint8_t* entry = header_.raceSetup + offsetof(RACE_SETUP, entries) + size_t(i) * sizeof(GRID_ENTRY);
        // Values the load must replace. Entry 2, for instance, is recorded with slot 5, skin 3,
        // car 42 and no control source, and must come back with slot 2, skin 1, plovast's index
        // here and CONTROL_SOURCE_SAMPLES.
        const int32_t wrong[] = {7 - i, 3, 40 + i, CONTROL_SOURCE_NONE};
        std::memcpy(entry + offsetof(GRID_ENTRY, gridSlot), &wrong[0], 4);
        std::memcpy(entry + offsetof(GRID_ENTRY, skin), &wrong[1], 4);
        std::memcpy(entry + offsetof(GRID_ENTRY, car), &wrong[2], 4);
        std::memcpy(entry + offsetof(GRID_ENTRY, controlSource), &wrong[3], 4);
    }
    // Entry 0's car has no skin list: its page is its one skin.
    const int32_t bare = gRaceSetup.entries[0].car;
    const std::string path = Write(Record(Samples(3)));
    // The lists are emptied only after SetUp copied the skin path into header_, so the file still
    // names the page and the load has to resolve it as skin 0.
    gCarSkins[size_t(bare)].imagePaths.clear();
    gCarSkins[size_t(bare)].names.clear();

    ASSERT_EQ(LoadError(path, true), "");
    EXPECT_TRUE(gReplayPending);
    EXPECT_EQ(gQueuedReplayPath, path);
    const ReplayHeader& queued = gQueuedReplayHeader;
    for (int32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EntryField(queued, i, offsetof(GRID_ENTRY, gridSlot)), i);
        EXPECT_EQ(EntryField(queued, i, offsetof(GRID_ENTRY, controlSource)), CONTROL_SOURCE_SAMPLES);
        // gRaceSetup still holds the fixture's grid, so it supplies the expected car for every
        // entry except the one moved to plovast.
        const int32_t car = i == 2 ? plovast : gRaceSetup.entries[i].car;
        EXPECT_EQ(EntryField(queued, i, offsetof(GRID_ENTRY, car)), car);
        EXPECT_EQ(EntryField(queued, i, offsetof(GRID_ENTRY, skin)), i == 2 ? 1 : 0);
    }
    ASSERT_EQ(LoadError(path, false), "");
    // Both modes must rewrite the grid identically, byte for byte, because the full load later
    // reads the same file that was queued.
    EXPECT_EQ(std::memcmp(gReplayHeader.raceSetup, queued.raceSetup, sizeof queued.raceSetup), 0);
}

TEST_F(ReplayLoad, FullLoadRefusals)
{
    // A case alters either the samples before encoding or the bytes afterwards. The duration at
    // offset 20 becomes 11 * 125 - 1 = 1374 ms, one less than the last sample's 1375. A frame
    // count of 11 leaves the twelfth frame where the reader expects to move on from the frames.
    const struct {
        const char* what;
        std::function<void(std::vector<ReplayState>&)> samples;
        std::function<void(std::vector<uint8_t>&)> file;
        const char* message;
    } cases[] = {
        {"second frame before the first", [](auto& s) { s[0].sampleTimeMs = 100, s[1].sampleTimeMs = 50; }, nullptr,
         "Invalid replay timeline"},
        {"a time past the duration", nullptr,
         [](auto& b) { PutU32(b, 20, (kFrames - 1) * 125 - 1); }, "Invalid replay timeline"},
        {"object id 0x40000000", [](auto& s) { s[4].objects[0].id = 0x40000000; }, nullptr,
         "Invalid replay object identity"},
        {"a frame left before the geometry", nullptr, [](auto& b) { PutU32(b, 16, kFrames - 1); },
         "Unexpected replay frame trailer"},
        // The state layer's own check: slots 4..7 are not entries of a four-car race.
        {"players beyond the entry count", nullptr, [](auto& b) { PutU32(b, kSetup + 4, 4); },
         "Invalid replay player"},
    };
    for (const auto& c : cases) {
        std::vector<ReplayState> samples = Samples();
        // An empty std::function tests as false; calling it would throw std::bad_function_call.
        if (c.samples) c.samples(samples);
        std::vector<uint8_t> bytes = Record(std::move(samples));
        if (c.file) c.file(bytes);
        const std::string path = Write(bytes);
        // These faults lie beyond what the queue-only load reads, so it must accept each file. The
        // full load below is the one that finds them.
        EXPECT_EQ(LoadError(path, true), "") << c.what << ": the queue-only load reads no frame";
        const std::string error = LoadError(path, false);
        EXPECT_EQ(error, c.message) << c.what;
        // A full load that fails must remove its expanded copy, or each refused replay would leave
        // one in the cache folder.
        EXPECT_TRUE(ExpandedFiles().empty()) << c.what;
    }
}

TEST_F(ReplayLoad, AFullLoadInstallsThePlaybackInputs)
{
    std::vector<ReplayState> samples = Samples(5);
    // Player 0's count rises at frames 2 and 4, recorded at 100 + 2 * 125 = 350 ms and 100 + 4 *
    // 125 = 600 ms, which are the markers expected below. Player 1 stays at 3 throughout and so
    // gets none, and player 2 gets one at 600.
    const uint32_t laps[] = {0, 0, 1, 1, 2};
    for (uint32_t f = 0; f < 5; f++) {
        // The first sample is at 100 ms rather than 0, so the test would notice times rebuilt from
        // the frame index or shifted to start at zero.
        samples[f].sampleTimeMs = 100 + f * 125;
        samples[f].players[0].laps = laps[f];
        samples[f].players[1].laps = 3;   // the first frame makes no marker
        samples[f].players[2].laps = f == 4 ? 1 : 0;
    }
    // The highest id a load accepts. The bound is exclusive, one more than the largest id, hence
    // 0x40000000 below.
    samples[3].objects[1].id = 0x3FFFFFFF;
    const std::vector<uint32_t> sounds = {uint32_t(samples[0].sounds.size()), uint32_t(samples[4].sounds.size())};
    ASSERT_EQ(LoadError(Write(Record(samples)), false), "");

    EXPECT_TRUE(gReplayPending);
    EXPECT_FALSE(gReplayViewing);
    ASSERT_EQ(gReplayFrameOffsets.size(), 5u);
    // Frames start directly after the header. Offsets refer to the expanded stream, whose chunk
    // area ends at the header size plus expandedSize.
    EXPECT_EQ(gReplayFrameOffsets[0], REPLAY_HEADER_SIZE);
    EXPECT_EQ(gReplayFrameTimes, (std::vector<uint32_t>{100, 225, 350, 475, 600}));
    ASSERT_EQ(gReplayFrameSounds.size(), 5u);
    EXPECT_EQ(gReplayFrameSounds[0].size(), sounds[0]);
    EXPECT_EQ(gReplayFrameSounds[4].size(), sounds[1]);
    ASSERT_EQ(gReplayLapMarkers.size(), 8u);
    EXPECT_EQ(gReplayLapMarkers[0], (std::vector<uint32_t>{350, 600}));
    EXPECT_TRUE(gReplayLapMarkers[1].empty());
    EXPECT_EQ(gReplayLapMarkers[2], (std::vector<uint32_t>{600}));
    EXPECT_EQ(gReplayObjectIdBound, 0x40000000);
    EXPECT_EQ(gReplayHeader.chunkAreaEnd, REPLAY_HEADER_SIZE + gReplayHeader.expandedSize);
    EXPECT_TRUE(gReplayDecodeContext.geometryLoaded);
    EXPECT_TRUE(gReplayDecodeContext.caching);

    // The installed stream serves any frame.
    gReplayStream.clear();
    // Seeks straight to frame 3 without reading frames 0 to 2 again. It was recorded at 100 + 3 *
    // 125 = 475 ms with player 0 on lap 1.
    gReplayStream.seekg(std::streamoff(gReplayFrameOffsets[3]));
    ReplayState state;
    ReadReplayFrameState(state, gReplayStream, gReplayHeader, gReplayDecodeContext);
    EXPECT_EQ(state.sampleTimeMs, 475u);
    EXPECT_EQ(state.players[0].laps, 1u);
}

TEST_F(ReplayLoad, TheIdBoundIsAtLeastTheEntryCount)
{
    std::vector<ReplayState> samples = Samples(2);
    // Effect states and private data run parallel to the objects, one element for each, so the
    // three lists are cleared together and grow together below.
    for (ReplayState& s : samples) s.objects.clear(), s.effectStates.clear(), s.privateData.clear();
    samples[1].objects.push_back(MakeReplayObjectRecord());
    samples[1].objects[0].id = 3;
    samples[1].effectStates.emplace_back();
    samples[1].privateData.emplace_back();
    ASSERT_EQ(LoadError(Write(Record(samples)), false), "");
    // Id 3 alone would give a bound of 4; the eight race entries raise it to 8.
    EXPECT_EQ(gReplayObjectIdBound, 8);
}

TEST_F(ReplayLoad, ARefusedLoadLeavesTheInstalledReplay)
{
    ASSERT_EQ(LoadError(Write(Record(Samples()), "first.ktr"), false), "");
    // Copies, not references, because the second load works on the same globals.
    const ReplayHeader first = gReplayHeader;
    const std::vector<uint64_t> offsets = gReplayFrameOffsets;
    const std::string expanded = fs::path(gReplayStream.expandedPath).filename().string();
    ASSERT_EQ(ExpandedFiles(), std::vector<std::string>{expanded});

    // Twenty frames and another seed make the second replay differ from the first, so a partial
    // installation shows up in the frame count or offsets. The bad id sits in frame 15, after the
    // loader has already accepted fifteen good frames.
    std::vector<ReplayState> samples = Samples(20, 9);
    samples[15].objects[0].id = 0x7FFFFFFF;
    EXPECT_EQ(LoadError(Write(Record(samples), "second.ktr"), false), "Invalid replay object identity");

    EXPECT_EQ(std::memcmp(&gReplayHeader.durationMs, &first.durationMs, 4), 0);
    EXPECT_EQ(gReplayHeader.frameCount, first.frameCount);
    EXPECT_EQ(gReplayFrameOffsets, offsets);
    // The first replay's expanded copy must survive while the refused one's is removed.
    EXPECT_EQ(ExpandedFiles(), std::vector<std::string>{expanded});
    // Clears any end-of-file or failure flag left by earlier reading; with failbit set, seekg
    // would not move the stream.
    gReplayStream.clear();
    gReplayStream.seekg(std::streamoff(gReplayFrameOffsets.back()));
    ReplayState state;
    ReadReplayFrameState(state, gReplayStream, gReplayHeader, gReplayDecodeContext);
    EXPECT_EQ(state.sampleTimeMs, (kFrames - 1) * 125);
}

TEST_F(ReplayLoad, QueuingWhileViewingLeavesTheViewedHeader)
{
    ASSERT_EQ(LoadError(Write(Record(Samples()), "viewed.ktr"), false), "");
    // Sets the flags by hand to the state of a running viewing session, so that only the
    // queue-only load is under test.
    gReplayViewing = true;
    gReplayPending = false;
    const ReplayHeader viewed = gReplayHeader;
    // Thirty frames against the viewed twelve, so the two headers can be told apart by frame
    // count.
    const std::string next = Write(Record(Samples(30, 3)), "next.ktr");
    ASSERT_EQ(LoadError(next, true), "");
    EXPECT_EQ(gReplayHeader.frameCount, kFrames);
    EXPECT_EQ(gReplayHeader.chunkAreaEnd, viewed.chunkAreaEnd);
    EXPECT_EQ(gQueuedReplayHeader.frameCount, 30u);
    EXPECT_EQ(gQueuedReplayPath, next);
    EXPECT_TRUE(gReplayPending);
    EXPECT_TRUE(gReplayViewing);
}

// Starting a queued replay: the full load at full black and the race setup it
// turns into the session's.
class ReplayPlayback : public ReplayLoad {
protected:
    void SetUp() override
    {
        ReplayLoad::SetUp();
        // A failed start makes the message box the current engine, so the earlier one is kept here
        // and put back in TearDown.
        savedEngine_ = gCurrentStateEngine;
    }
    void TearDown() override
    {
        gCurrentStateEngine = savedEngine_;
        gReplayMessagePending = false;
        ReplayLoad::TearDown();
    }
    CStateEngine* savedEngine_ = nullptr;
};

TEST_F(ReplayPlayback, NothingQueuedStartsNothing)
{
    const SESSION_STATE before = gSession;
    // True means that nothing went wrong, not that a replay began. A false return is kept for a
    // queued replay that could not be loaded.
    EXPECT_TRUE(StartQueuedReplay());
    EXPECT_FALSE(ApplyReplayRaceSetup());
    EXPECT_FALSE(gReplayViewing);
    EXPECT_EQ(gSession.gameMode, before.gameMode);
}

TEST_F(ReplayPlayback, AQueuedReplayBecomesTheRaceToLoad)
{
    // A reversed, mirrored two-lap race without pickups, recorded with its
    // entries at indexes this machine does not use.
    uint8_t* setup = header_.raceSetup;
    // Pairs of offset and value within the setup: two laps, mirror on, reverse on, pickups off.
    const int32_t values[][2] = {{16, 2}, {20, 1}, {24, 1}, {32, 0}};
    for (const auto& v : values) std::memcpy(setup + v[0], &v[1], 4);
    ASSERT_EQ(LoadError(Write(Record(Samples())), true), "");
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    // The session is given values that viewing must override, so the checks below cannot pass on
    // what was there before.
    gSession.networkRole = 2;
    gSplitRaceActive = 1;

    ASSERT_TRUE(StartQueuedReplay());
    EXPECT_TRUE(gQueuedReplayPath.empty());
    EXPECT_TRUE(gReplayViewing);
    EXPECT_FALSE(gReplayPending);
    EXPECT_EQ(gReplayFrameOffsets.size(), kFrames);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_REPLAY);
    EXPECT_EQ(gSession.networkRole, 0);
    EXPECT_EQ(gSession.levelIndex, Track00());
    EXPECT_EQ(gSession.laps, 2);
    EXPECT_EQ(gSession.mirror, 1);
    EXPECT_EQ(gSession.reverse, 1);
    EXPECT_EQ(gSession.pickups, 0);
    EXPECT_EQ(gSplitRaceActive, 0);
    // The session runs in replay mode while the race setup keeps the recorded one. Both are
    // needed: GetObjectGameMode answers with the saved setup's mode while a replay is viewed.
    EXPECT_EQ(gRaceSetup.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(std::memcmp(&gRaceSetup, &gSavedRaceSetup, sizeof gRaceSetup), 0);
    for (int32_t i = 0; i < 8; i++) EXPECT_EQ(gRaceSetup.entries[i].controlSource, CONTROL_SOURCE_SAMPLES) << i;
    // The race setup's own choice asks the replay first and keeps it.
    gReplayPending = true;
    SetUpRace(GAME_MODE_REPLAY);
    EXPECT_EQ(gRaceSetup.laps, 2);
    EXPECT_EQ(gRaceSetup.entries[3].controlSource, CONTROL_SOURCE_SAMPLES);
}

TEST_F(ReplayPlayback, TheEndOfTheViewingSessionClosesTheReplay)
{
    ASSERT_EQ(LoadError(Write(Record(Samples())), true), "");
    ASSERT_TRUE(StartQueuedReplay());
    // Loads a frame first, so that the index and the expanded file have something to lose; after
    // the session ends the index must be -1 again.
    LoadReplayFrame(3);
    ASSERT_EQ(ExpandedFiles().size(), 1u);
    EndReplaySession();
    EXPECT_FALSE(gReplayViewing);
    EXPECT_TRUE(ExpandedFiles().empty());
    EXPECT_TRUE(gReplayFrameOffsets.empty() && gReplayFrameTimes.empty() && gReplayFrameSounds.empty());
    EXPECT_EQ(gReplayFrameIndex, -1);
    EXPECT_TRUE(gReplayParticleCache.empty());
}

TEST_F(ReplayPlayback, ADamagedQueuedReplayReturnsToTheFrontendWithItsMessage)
{
    std::vector<ReplayState> samples = Samples();
    // The fault is in a frame, so queuing succeeds and the refusal only comes when the replay is
    // started.
    samples[5].objects[0].id = 0x40000001;
    ASSERT_EQ(LoadError(Write(Record(samples)), true), "");
    EXPECT_FALSE(StartQueuedReplay());
    EXPECT_EQ(gReplayMessageText, L"Invalid replay object identity");
    EXPECT_FALSE(gReplayViewing);
    EXPECT_FALSE(gReplayPending);
    EXPECT_TRUE(gQueuedReplayPath.empty());
    EXPECT_TRUE(StartQueuedReplay()) << "the failed path is not tried again";
}

// The menus the frame loop rebuilds after a failed start.
struct MenusScreen final : CStateEngine {
    const wchar_t* GetName() override { return L"menus"; }
    int32_t Process() override { return 0; }
};

TEST_F(ReplayPlayback, AFailedStartsMessageStaysOverTheRebuiltMenus)
{
    // Static because gMessageBox.previous may still point at it after the test has returned.
    static MenusScreen menus;
    std::vector<ReplayState> samples = Samples();
    samples[2].objects[0].id = 0x40000001;
    const std::string damaged = Write(Record(samples));
    // With rebuilt true the menus have replaced the message box, and the pending message must open
    // it again. With false the box is still up and must not be stacked on itself, which is why
    // previous has to be the menus in both cases.
    for (const bool rebuilt : {true, false}) {
        menus.Enter(nullptr);
        ASSERT_EQ(LoadError(damaged, true), "");
        ASSERT_FALSE(StartQueuedReplay());
        ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
        if (rebuilt) menus.Enter(nullptr);   // the frontend entered anew at full black
        ShowPendingReplayMessage();
        EXPECT_EQ(gCurrentStateEngine, &gMessageBox) << rebuilt;
        EXPECT_EQ(std::wstring(gMessageBox.text), L"Invalid replay object identity") << rebuilt;
        EXPECT_EQ(gMessageBox.previous, &menus) << rebuilt;
        // Returning goes back to the menus. The next call must then do nothing, since the message
        // has already been shown.
        gMessageBox.Return(1);   // answered
        ASSERT_EQ(gCurrentStateEngine, &menus);
        ShowPendingReplayMessage();
        EXPECT_EQ(gCurrentStateEngine, &menus) << "shown once, " << rebuilt;
    }
}

TEST_F(ReplayPlayback, TheViewedRaceMakesTheRecordedModesObjects)
{
    // A Time Trial recording viewed: the objects Time Trial excludes are
    // refused as they were in the recorded race, whatever mode 5 would say.
    gSavedRaceSetup.gameMode = GAME_MODE_TIME_TRIAL;
    gSession.gameMode = GAME_MODE_REPLAY;
    gReplayViewing = true;
    EXPECT_EQ(GetObjectGameMode(), GAME_MODE_TIME_TRIAL);
    EXPECT_TRUE(IsObjectRefusalTolerated(36));
    // Without viewing, the mode comes from the session again, and the same refusal of object 36 is
    // no longer tolerated.
    gReplayViewing = false;
    EXPECT_EQ(GetObjectGameMode(), GAME_MODE_REPLAY);
    EXPECT_FALSE(IsObjectRefusalTolerated(36));
}

TEST_F(ReplayPlayback, FramesAAndBAreReadFromTheInstalledReplay)
{
    ASSERT_EQ(LoadError(Write(Record(Samples())), false), "");
    // Jumps forwards, backwards and to the last frame, so a read that depended on the previous one
    // would fail.
    for (int32_t i : {4, 0, 7, int32_t(kFrames) - 1}) {
        LoadReplayFrame(i);
        EXPECT_EQ(gReplayFrameIndex, i);
        EXPECT_EQ(gReplayFrameA.sampleTimeMs, uint32_t(i) * 125);
        // B is the frame after A, except at the end where both are the last one: index 4 gives 500
        // and 625 ms, index 11 gives 1375 twice. The explicit int32_t is needed because kFrames -
        // 1 is unsigned.
        const uint32_t next = uint32_t(std::min<int32_t>(i + 1, kFrames - 1)) * 125;
        EXPECT_EQ(gReplayFrameB.sampleTimeMs, next) << i;
        EXPECT_EQ(gReplayFrameB.players.size(), gReplayFrameA.players.size());
    }
    // The fixture's TearDown does not reset this index, so the test marks that no frame is loaded.
    gReplayFrameIndex = -1;
}

TEST(ReplayParticleCache, KeepsTheNewest128EntriesWithinTheBudget)
{
    ClearReplayParticleCache();
    const auto entry = [](size_t particles, size_t trails) {
        ReplayParticleCacheEntry e;
        e.particles.resize(particles);
        e.trails.resize(trails);
        return e;
    };
    // Of 200 stored frames the oldest 72 are dropped, leaving 72 to 199. The order list has the
    // oldest entry at its front, and the byte count must fall with each one dropped.
    for (int32_t frame = 0; frame < 200; frame++) StoreReplayParticles(frame, entry(3, 1));
    EXPECT_EQ(gReplayParticleCache.size(), 128u);
    EXPECT_EQ(gReplayParticleCache.begin()->first, 72);
    EXPECT_EQ(gReplayParticleCache.rbegin()->first, 199);
    EXPECT_EQ(gReplayParticleCacheOrder.front(), 72);
    EXPECT_EQ(gReplayParticleCacheBytes, 128u * (3 * sizeof(ReplayParticleRecord) + sizeof(ReplayTrailRecord)));
    StoreReplayParticles(150, entry(900, 0));
    EXPECT_EQ(gReplayParticleCache.at(150).particles.size(), 3u) << "a held frame is not replaced";

    // Full pools: 128,000 bytes an entry, so the budget holds 65 of them.
    ClearReplayParticleCache();
    // 65 entries take 8,320,000 bytes, and a 66th would exceed the budget, so here the bytes and
    // not the count of 128 decide. Frames 35 to 99 remain.
    for (int32_t frame = 0; frame < 100; frame++) StoreReplayParticles(frame, entry(1024, 256));
    EXPECT_EQ(gReplayParticleCache.size(), 65u);
    EXPECT_LE(gReplayParticleCacheBytes, REPLAY_PARTICLE_CACHE_BUDGET);
    EXPECT_EQ(gReplayParticleCache.begin()->first, 35);
    // An entry larger than the whole budget still goes in, alone.
    StoreReplayParticles(500, entry(120000, 0));
    // Dropping stops at the entry just stored, even though it alone exceeds the budget.
    EXPECT_EQ(gReplayParticleCache.size(), 1u);
    EXPECT_EQ(gReplayParticleCache.count(500), 1u);
    ClearReplayParticleCache();
    EXPECT_TRUE(gReplayParticleCache.empty() && gReplayParticleCacheOrder.empty());
    EXPECT_EQ(gReplayParticleCacheBytes, 0u);
}

TEST(ReplayLoadMappings, TimelineAndTrigger)
{
    // The bar runs from x 38 to 602, 564 pixels wide, and positions outside it clamp to its ends.
    // For x 179, (179 - 38) / 564 = 0.25, which gives 2500 of 10000 ms.
    const struct {
        double x, expected;
    } timeline[] = {{320, 5000}, {38, 0}, {900, 10000}, {0, 0}, {602, 10000}, {179, 2500}};
    for (const auto& c : timeline) EXPECT_DOUBLE_EQ(ReplayTimelineTimeAt(10000, c.x), c.expected) << c.x;
    const struct {
        // Up to 0.05 the trigger gives no speed. Beyond that the rest is rescaled to 0..1 and
        // squared: 0.525 becomes 0.475 / 0.95 = 0.5, giving 15.75 * 0.25 + 0.25 = 4.1875. Full
        // travel gives 16, and larger input is held there.
        double trigger, expected;
    } trigger[] = {{1.0, 16}, {0.05, 0}, {0.0, 0}, {1.5, 16}, {0.525, 15.75 * 0.25 + 0.25}};
    for (const auto& c : trigger) EXPECT_NEAR(ReplayTriggerSpeed(c.trigger), c.expected, 1e-12) << c.trigger;
    EXPECT_STREQ(GetReplayCorruptTestPath(), "build/replay-corrupt-test.ktr");
}

} // namespace

// The browser's side of a replay file: its label names the recorded track when
// that track is known, and choosing it queues it and empties the screens; a
// replay of a track that is not installed is labelled with its date alone and
// refused with the loader's message.
class ReplayBrowserChoice : public ReplayLoad {};

TEST_F(ReplayBrowserChoice, KnownTrackIsNamedAndStarts)
{
    // The label keeps the date and time and drops the two trailing number groups and the
    // extension.
    const std::string path = Write(Record(Samples(3)), "2026-03-02 10-00-00-000-100.ktr");
    const int32_t level = FindLevelIndex(reinterpret_cast<const RACE_SETUP*>(header_.raceSetup)->levelFolder);
    ASSERT_GE(level, 0);
    EXPECT_EQ(MakeReplayBrowserLabel(std::filesystem::path(path).wstring()),
              std::wstring(L"2026-03-02 10-00-00  ") + GetLevelEntry(level)->displayName);
    InitMenu(gMenu);
    gMenu.currentPage = &gMessageBoxPage;   // any page: the start empties the controller
    gRaceRequested = 0;
    ViewSavedReplay(std::filesystem::path(path).wstring());
    EXPECT_EQ(gRaceRequested, 1);
    EXPECT_TRUE(gReplayPending);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(gMenu.currentPage, nullptr);
    EXPECT_EQ(gMenu.requestedPage, nullptr);
    // The fixture does not reset this request, so it is cleared here and cannot reach a later
    // test.
    gRaceRequested = 0;
}

TEST_F(ReplayBrowserChoice, UninstalledTrackIsDatedOnlyAndRefused)
{
    RACE_SETUP* setup = reinterpret_cast<RACE_SETUP*>(header_.raceSetup);
    // Clears the whole field first, so nothing of the fixture's track path remains behind the new
    // name.
    std::memset(setup->levelFolder, 0, sizeof setup->levelFolder);
    std::strcpy(setup->levelFolder, "D:\\levels\\custom_not_here");
    const std::string path = Write(Record(Samples(3)), "2026-03-02 11-00-00-000-100.ktr");
    EXPECT_EQ(MakeReplayBrowserLabel(std::filesystem::path(path).wstring()), L"2026-03-02 11-00-00");
    gRaceRequested = 0;
    ViewSavedReplay(std::filesystem::path(path).wstring());
    EXPECT_EQ(gRaceRequested, 0);
    EXPECT_EQ(gReplayMessageText, L"Replay track is not installed");
    EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
    // This fixture, unlike ReplayPlayback, does not restore the current engine, so the message box
    // is taken down by hand and the menu reset.
    gCurrentStateEngine = nullptr;
    InitMenu(gMenu);
}
