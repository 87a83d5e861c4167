// Music on Ogg files the tests write into a scratch game folder: listing,
// folders, the CD-track playlist and its steps in the mixer's buffers, the
// level's own music and the podium tracks, muting, and a stream that breaks
// while it plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>

#include "audio/audio_fixture.h"
#include "audio/error_text.h"
#include "audio/music.h"
#include "audio/sound_file_writers.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_info.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "test_support.h"

namespace {

using namespace kstest;
namespace fs = std::filesystem;

// The world StartTrackMusic reads, put back after each test.
struct SavedMusicWorld {
    // The initialisers take the snapshot when the object is made, and the destructor writes it
    // back. A test that changes another global needs both a field here and a line in the
    // destructor, or the change leaks into later tests.
    AudioSystem* audio = gAudio;
    LEVEL_INFO level = gLevelInfo;
    SESSION_STATE session = gSession;
    std::string frontend = gFrontendLevelName;
    bool podium = gPodiumPending;
    int32_t placing = gChampionshipPlacing;
    int32_t musicEnabled = gPlayerSettings.music_enabled;
    int32_t musicState = gMusicState;
    uint8_t splitRace = gSplitRaceActive;
    // Both streams are kept because tests reseed the presentation stream and compare the state of
    // either one.
    ks::RandomStream presentation = ks::gPresentationRandom, gameplay = ks::gGameplayRandom;
    ~SavedMusicWorld() {
        gAudio = audio;
        gLevelInfo = level;
        gSession = session;
        gFrontendLevelName = frontend;
        gPodiumPending = podium;
        gChampionshipPlacing = placing;
        gPlayerSettings.music_enabled = musicEnabled;
        gMusicState = musicState;
        gSplitRaceActive = splitRace;
        ks::gPresentationRandom = presentation;
        ks::gGameplayRandom = gameplay;
    }
};

// Fixture whose files live in a scratch folder and whose tests drive the mixer by hand: Mix() runs
// one buffer, AdvanceRedbookPlaylist() takes the playlist's step, and Path() tells which source is
// current. musicFramesLeft ties them together: it counts down to 0 for a CD track, is 0 when
// stopped, and is negative for folder music, which has no end to count to.
class Music : public AudioTest {
protected:
    // Makes the relative names in the tests resolve inside the scratch folder, the way the game
    // looks up its music.
    Music() : cwd_(dir_.path()) {}

    // An Ogg file of the test tones: `seconds` long at `rate`.
    std::string WriteOgg(const std::string& rel, double seconds = 0.5, int rate = 44100) {
        // The defaults give 0.5 * 44100 = 22050 frames, the track length
        // RedbookRangesAndMissingTracks expects.
        const size_t frames = static_cast<size_t>(seconds * rate);
        dir_.write(rel, JoinPages(EncodeVorbisPages(TestTones(2, rate, frames), 2, rate)));
        // The relative name comes back, not the full path, so it can go straight to
        // PlayMusicFolder and be compared with Path().
        return rel;
    }
    // A file with a music extension that no decoder reads.
    std::string WriteBroken(const std::string& rel) {
        dir_.write(rel, std::string(4000, 'x'));
        return rel;
    }
    // File numbers run two ahead of the playlist index: Track(0) is redbook/track02.ogg and
    // Track(13) is redbook/track15.ogg.
    static std::string Track(int index) {
        char name[32];
        std::snprintf(name, sizeof name, "redbook/track%02d.ogg", index + 2);
        return name;
    }
    // The mixer plays the last frame of the track, then the playlist's step
    // before the next buffer.
    void PlayOut() {
        // Shortening the count to one frame ends the track in the next buffer, so a test need not
        // mix the track's whole length.
        impl().musicFramesLeft = 1.0;
        Mix();
        AdvanceRedbookPlaylist(audio);
    }
    std::string Path() { return GetCurrentMusicPath(audio); }

    // The order of these three members matters. cwd_ is built from dir_, and destruction runs
    // backwards: the globals are put back first, then cwd_ goes, and the folder goes last.
    ScratchDir dir_;
    ScopedCurrentDir cwd_;
    SavedMusicWorld saved_;
};

// Extensions match whatever their case and only as a whole, so A.OGG and d.Flac are listed and
// j.oggx is not. Subfolders are not entered, which leaves out sub/e.ogg.
TEST_F(Music, ListsMusicFilesOfAFolderSortedAndAFileAlone) {
    for (const char* rel : {"album/b.mp3", "album/A.OGG", "album/c.txt", "album/d.Flac", "album/sub/e.ogg",
                            "album/f.m4a", "album/g.aac", "album/h.wma", "album/i.wav", "album/j.oggx"})
        dir_.write(rel, "x");
    EXPECT_EQ(ListMusicFiles("album"), (std::vector<std::string>{"album/A.OGG", "album/b.mp3", "album/d.Flac",
                                                                "album/f.m4a", "album/g.aac", "album/h.wma",
                                                                "album/i.wav"}));
    EXPECT_EQ(ListMusicFiles("album/c.txt"), std::vector<std::string>{"album/c.txt"}) << "a file is taken whatever it is";
    EXPECT_TRUE(ListMusicFiles("album/nothing").empty());
    // With a slash at the end the name asks for a folder, so even an existing file gives an empty
    // list.
    EXPECT_TRUE(ListMusicFiles("album/sub/e.ogg/").empty());
}

// Only the third of four files decodes, so whichever file the draw picks, the search must go on,
// wrapping past the end if needed, until it reaches 3.ogg.
TEST_F(Music, FolderStartsAtARandomFileAndFallsThroughFailingOnes) {
    WriteBroken("mix/1.ogg");
    WriteBroken("mix/2.mp3");
    WriteOgg("mix/3.ogg");
    WriteBroken("mix/4.ogg");
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        ks::gPresentationRandom.Seed(seed);
        // A copy of the seeded stream foretells the draw without using it up; equal states
        // afterwards prove that exactly one number was taken.
        ks::RandomStream expected = ks::gPresentationRandom;
        const ks::RandomStream gameplay = ks::gGameplayRandom;
        const size_t start = static_cast<size_t>(expected.Next()) % 4;
        testing::internal::CaptureStderr();
        PlayMusicFolder(audio, "mix");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Path(), "mix/3.ogg");
        EXPECT_EQ(ks::gPresentationRandom.state, expected.state) << "one draw of the presentation stream";
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay.state);
        // The files tried before the good one, in order from the start, each reported.
        const char* names[4] = {"mix/1.ogg", "mix/2.mp3", "mix/3.ogg", "mix/4.ogg"};
        std::string skipped;
        // With start 3 this takes k = 3, 4, 5 and names 4.ogg, 1.ogg and 2.mp3, then stops at k =
        // 6, since 6 % 4 is 2. With start 2 nothing is skipped and the text stays empty.
        for (size_t k = start; k % 4 != 2; ++k) skipped += std::string("Music skipped: ") + names[k % 4] + ": ";
        std::string reported;
        // Cuts each report down to its prefix and file name. The prefix is 15 characters long, so
        // the search for the next ": " starts at the name and the decoder's own reason is dropped.
        // The loop then moves on to the end of that line.
        for (size_t at = 0; (at = err.find("Music skipped: ", at)) != std::string::npos; at = err.find('\n', at))
            reported += err.substr(at, err.find(": ", at + 15) + 2 - at);
        EXPECT_EQ(reported, skipped) << err;
        EXPECT_LT(impl().musicFramesLeft, 0.0) << "free-running";
        EXPECT_NE(impl().musicStream, nullptr);
    }
}

TEST_F(Music, ASingleFileDrawsNothingAndDecodesWhatIsNotOgg) {
    std::vector<int16_t> pcm(44100 * 2);
    // A sawtooth from -10000 to 9900, which stays inside the 16-bit range.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i % 200) * 100 - 10000);
    dir_.write("solo/song.wav", SndfileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, pcm));
    const ks::RandomStream before = ks::gPresentationRandom;
    PlayMusicFolder(audio, "solo");
    EXPECT_EQ(ks::gPresentationRandom.state, before.state);
    EXPECT_EQ(Path(), "solo/song.wav");
    EXPECT_EQ(impl().musicStream, nullptr);
    // A file that is not Ogg is held decoded in full, so the count equals what was written, with
    // nothing added for the loop.
    EXPECT_EQ(impl().decodedMusic.samples.size(), pcm.size());
    // Streamed music replaces the decoded one, and the other way round.
    PlayMusicFolder(audio, WriteOgg("solo2/a.ogg"));
    EXPECT_NE(impl().musicStream, nullptr);
    EXPECT_TRUE(impl().decodedMusic.samples.empty());
}

// A new source replaces the old one only after it has opened, so each of the three failures leaves
// good.ogg playing. An empty folder and a missing one give the same message; a folder whose files
// all fail gives another.
TEST_F(Music, FolderErrorsKeepThePreviousSource) {
    PlayMusicFolder(audio, WriteOgg("good.ogg"));
    fs::create_directories(dir_ / "empty");
    WriteBroken("bad/only.ogg");
    EXPECT_EQ(ErrorOf([&] { PlayMusicFolder(audio, "empty"); }), "No playable music files: empty");
    EXPECT_EQ(ErrorOf([&] { PlayMusicFolder(audio, "nowhere"); }), "No playable music files: nowhere");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorOf([&] { PlayMusicFolder(audio, "bad"); }), "No decodable music files: bad");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Music skipped: bad/only.ogg: "), std::string::npos);
    EXPECT_EQ(Path(), "good.ogg");
    EXPECT_NE(impl().musicStream, nullptr);
    StopMusic(audio);
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(impl().musicStream, nullptr);
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
}

TEST_F(Music, RedbookRangesAndMissingTracks) {
    WriteOgg(Track(0));
    WriteOgg(Track(2));
    fs::create_directories(dir_ / "redbook");
    // Another format of the same track is found when the earlier ones are missing.
    dir_.write("redbook/track06.flac", SndfileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, std::vector<int16_t>(8000, 900)));
    // One index outside 0 to 13 refuses the whole range, although track 0 exists. A reversed range
    // and a negative start are refused in the same way.
    EXPECT_FALSE(PlayRedbookTracks(audio, 0, 14, true, false)) << "track 14 does not exist";
    EXPECT_FALSE(PlayRedbookTracks(audio, 3, 2, true, false));
    EXPECT_FALSE(PlayRedbookTracks(audio, -1, 2, true, false));
    EXPECT_EQ(FindRedbookTrack(5), "");
    // A valid range without a single file also returns false, and nothing is left playing.
    EXPECT_FALSE(PlayRedbookTracks(audio, 5, 5, true, false));
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(impl().musicFramesLeft, 0.0) << "stopped";
    EXPECT_EQ(FindRedbookTrack(4), "redbook/track06.flac");
    ASSERT_TRUE(PlayRedbookTracks(audio, 0, 13, true, false));
    // Gaps in the range are left out, so the playlist holds the three files found and not fourteen
    // entries.
    EXPECT_EQ(impl().playlistPaths, (std::vector<std::string>{Track(0), Track(2), "redbook/track06.flac"}));
    EXPECT_EQ(impl().musicFramesLeft, 22050.0) << "the track's length in frames";
}

TEST_F(Music, PlaylistPlaysInOrderAndWrapsOrStops) {
    for (int i = 1; i <= 3; ++i) WriteOgg(Track(i));
    ASSERT_TRUE(PlayRedbookTracks(audio, 1, 3, true, false));
    std::vector<std::string> heard{Path()};
    for (int k = 0; k < 4; ++k) {
        PlayOut();
        heard.push_back(Path());
    }
    EXPECT_EQ(heard, (std::vector<std::string>{Track(1), Track(2), Track(3), Track(1), Track(2)}));
    // Starting again goes back to the first track of the range, whatever was playing. Two steps
    // then reach Track(3), and the third runs off the end.
    ASSERT_TRUE(PlayRedbookTracks(audio, 1, 3, false, false));
    PlayOut();
    PlayOut();
    EXPECT_EQ(Path(), Track(3));
    PlayOut();
    EXPECT_EQ(Path(), "") << "without loop the playlist ends after its last track";
    EXPECT_TRUE(impl().playlistPaths.empty());
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
}

TEST_F(Music, ShuffleStartsAtARandomTrackThenGoesOnInOrder) {
    for (int i = 4; i <= 9; ++i) WriteOgg(Track(i));
    ks::gPresentationRandom.Seed(77);
    ks::RandomStream expected = ks::gPresentationRandom;
    // The range 4 to 9 has six tracks, hence the modulo. A start of 5 would give Track(9) first
    // and then Track(4), because (5 + 1) % 6 is 0.
    const int start = expected.Next() % 6;
    ASSERT_TRUE(PlayRedbookTracks(audio, 4, 9, true, true));
    EXPECT_EQ(Path(), Track(4 + start));
    PlayOut();
    EXPECT_EQ(Path(), Track(4 + (start + 1) % 6));
}

// Goes through SubmitAudio and not Mix, because the point is the order inside one submit: the
// playlist steps, passes over the broken track and has the next one ready before the buffer is
// mixed.
TEST_F(Music, AFailingTrackIsSkippedAndTheNextPlaysInTheSameBuffer) {
    auto hand = OpenHandOutput();
    WriteOgg(Track(0));
    WriteBroken(Track(1));
    WriteOgg(Track(2), 2.0);
    ASSERT_TRUE(PlayRedbookTracks(audio, 0, 2, true, false));
    impl().musicVolume = 1.0f;
    impl().musicFramesLeft = 1.0;
    // With the other buffers marked as queued, each SubmitAudio finds only buffer 0 free and mixes
    // exactly one.
    for (int i = 1; i < kAudioBufferCount; ++i) hand->queued[i] = true;   // one free buffer a frame
    SubmitAudio(audio);   // the track's last frame
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
    // Buffer 0 has to be released by hand, or the second submit would have nowhere to write.
    hand->queued[0] = false;
    testing::internal::CaptureStderr();
    SubmitAudio(audio);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[WARNING] Redbook track skipped: No decodable music files: " + Track(1)), std::string::npos)
        << err;
    EXPECT_EQ(Path(), Track(2));
    EXPECT_EQ(hand->written.size(), 2u);
    // The next track is in the very buffer mixed after the skip (heard one buffer later).
    int heard = 0;
    // pendingMix is the buffer still held back, so it shows the newest mix directly. A track that
    // started late would leave frames at zero and bring the count below a full buffer.
    for (const auto& frame : impl().pendingMix) heard += frame[0] != 0.0f ? 1 : 0;
    EXPECT_EQ(heard, kAudioBufferFrames);
}

// The count is in frames of the file, not of the output: 100 frames at 22050 Hz last for 200
// output frames, so the buffer must be silent from frame 200 on.
TEST_F(Music, FramesLeftCountSourceFrames) {
    WriteOgg(Track(0), 1.0, 22050);
    ASSERT_TRUE(PlayRedbookTracks(audio, 0, 0, false, false));
    impl().musicVolume = 1.0f;
    impl().musicFramesLeft = 100.0;
    // The mix comes out one call late, so the result of this call is dropped and the next one is
    // examined.
    Mix();
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
    const std::vector<int16_t> out = Mix();   // the first buffer's mix
    auto loud = [&](int f) { return out[f * 2] != 0 || out[f * 2 + 1] != 0; };
    int heard = 0;
    for (int f = 0; f < kAudioBufferFrames; ++f) heard += loud(f) ? 1 : 0;
    // The bound is below 200 because single frames of the tones may be zero in both channels.
    EXPECT_GT(heard, 150);
    for (int f = 200; f < kAudioBufferFrames; ++f) ASSERT_FALSE(loud(f)) << f;
}

TEST_F(Music, MutingFreezesTheTrackAndUnmutingResumesTheSamePlace) {
    WriteOgg(Track(0), 3.0);
    ASSERT_TRUE(PlayRedbookTracks(audio, 0, 0, true, false));
    gAudio = audio;
    Mix();
    // Taken after one buffer, so that a resume which went back to the start of the track would be
    // noticed.
    const double position = impl().musicStream->position, left = impl().musicFramesLeft;
    ASSERT_EQ(PauseTrackMusic(), 0);
    EXPECT_EQ(gMusicState, 1);
    for (int i = 0; i < 5; ++i) Mix();
    EXPECT_EQ(impl().musicStream->position, position);
    EXPECT_EQ(impl().musicFramesLeft, left);
    // A count of 0 would normally make the playlist step, so only the muting can hold it here. The
    // true count is put back before the resume.
    impl().musicFramesLeft = 0.0;
    AdvanceRedbookPlaylist(audio);
    EXPECT_EQ(impl().musicFramesLeft, 0.0) << "a muted playlist does not advance";
    impl().musicFramesLeft = left;
    ASSERT_EQ(ResumeTrackMusic(), 0);
    EXPECT_EQ(gMusicState, 2);
    Mix();
    // The file has the output's rate, so one buffer moves the position on, and the count down, by
    // the same number of frames.
    EXPECT_EQ(impl().musicStream->position, position + kAudioBufferFrames);
    EXPECT_EQ(impl().musicFramesLeft, left - kAudioBufferFrames);
}

TEST_F(Music, ResumeKeepsAPausedSplitScreenRaceQuiet) {
    gAudio = nullptr;
    // 0x80004005 is the Windows code E_FAIL; the cast turns it into the negative 32-bit value
    // these functions return.
    EXPECT_EQ(ResumeTrackMusic(), static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(PauseTrackMusic(), static_cast<int32_t>(0x80004005u));
    gAudio = audio;
    gSplitRaceActive = 1;
    gSession.paused = 1;
    // The call reports success although the music stays muted: state 1 stands for muted and 2 for
    // playing. Once the pause flag is cleared, the same call unmutes.
    ASSERT_EQ(ResumeTrackMusic(), 0);
    EXPECT_EQ(impl().musicMuted, 1);
    EXPECT_EQ(gMusicState, 1);
    gSession.paused = 0;
    ASSERT_EQ(ResumeTrackMusic(), 0);
    EXPECT_EQ(impl().musicMuted, 0);
    EXPECT_EQ(gMusicState, 2);
}

// A drive letter and the slash after it are dropped and backslashes become slashes before the path
// is judged. So C:\music is fine while /dev/zero, rooted without a drive, is refused. Only a whole
// ".." part counts as climbing, which is why "..x" passes.
TEST_F(Music, LevelMusicPathsStayInTheGameFolder) {
    const struct {
        const char* music;
        const char* path;   // "" refused or empty
        // Needed beside the path because an empty MUSIC text also gives an empty path but is no
        // refusal.
        bool refused;
    } cases[] = {
        {"C:\\music\\level.ogg", "music/level.ogg", false},
        {"d:/music/level.ogg", "music/level.ogg", false},
        {"levels\\vorrowstunt\\custom\\music\\", "levels/vorrowstunt/custom/music/", false},
        {"music", "music", false},
        {"", "", false},
        {"../x", "", true},
        {"C:\\..\\x", "", true},
        {"music/../../x", "", true},
        {"/dev/zero", "", true},
        {"\\dev\\zero", "", true},
        {"music/..x/y.ogg", "music/..x/y.ogg", false},
    };
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_EQ(LevelMusicPath(c.music, &refusal), c.path) << c.music;
        EXPECT_EQ(!refusal.empty(), c.refused) << c.music;
    }
}

class TrackMusic : public Music {
protected:
    // The base class has already copied the globals when this body runs, so they can be
    // overwritten freely here.
    TrackMusic() {
        gAudio = audio;
        gPlayerSettings.music_enabled = 1;
        gPodiumPending = false;
        for (int i = 0; i <= 13; ++i) WriteOgg(Track(i), 0.3);
        // First and last track of the level's CD range. With both at 2 the range has one track, so
        // a fallback to CD music must end at Track(2) whatever the random draw.
        gLevelInfo.REDBOOK[0] = 2;
        gLevelInfo.REDBOOK[1] = 2;
        gLevelInfo.MUSIC[0] = '\0';
    }
    void SetMusic(const char* text) { std::snprintf(gLevelInfo.MUSIC, sizeof gLevelInfo.MUSIC, "%s", text); }
};

TEST_F(TrackMusic, DriveLetterAndBackslashesAreLookedUpInTheGameFolder) {
    WriteOgg("music/level.ogg");
    SetMusic("C:\\music\\level.ogg");
    // Index 22 already counts as a custom level: its MUSIC entry wins although the CD range names
    // track 2.
    gSession.levelIndex = 22;
    StartTrackMusic(0);
    EXPECT_EQ(Path(), "music/level.ogg");
    EXPECT_LT(impl().musicFramesLeft, 0.0);
}

TEST_F(TrackMusic, ACustomLevelsFolderBeatsTheCdTracksAndAStockLevelsDoesNot) {
    WriteOgg("levels/custom1/music/a.ogg");
    SetMusic("levels\\custom1\\music\\");
    gSession.levelIndex = 23;
    StartTrackMusic(0);
    EXPECT_EQ(Path(), "levels/custom1/music/a.ogg");
    // Only the level index changes, so the different result comes from the level being a stock one
    // and not from the files.
    gSession.levelIndex = 3;
    StartTrackMusic(0);
    EXPECT_EQ(Path(), Track(2));
    // A stock level without CD tracks plays its folder.
    gLevelInfo.REDBOOK[0] = gLevelInfo.REDBOOK[1] = -1;
    StartTrackMusic(0);
    EXPECT_EQ(Path(), "levels/custom1/music/a.ogg");
}

TEST_F(TrackMusic, AFailingOrMissingFolderFallsBackToTheCdTracks) {
    gSession.levelIndex = 23;
    WriteBroken("levels/custom1/music/a.ogg");
    SetMusic("levels\\custom1\\music\\");
    testing::internal::CaptureStderr();
    StartTrackMusic(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[WARNING] Track music fallback: No decodable music files: levels/custom1/music/"),
              std::string::npos);
    EXPECT_EQ(Path(), Track(2));
    // The path is allowed but nothing is there, which falls back silently; a folder with files
    // that fail is worth a warning.
    SetMusic("levels\\nothing\\");
    testing::internal::CaptureStderr();
    StartTrackMusic(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a missing folder is no warning";
    EXPECT_EQ(Path(), Track(2));
}

TEST_F(TrackMusic, MusicOutsideTheGameFolderIsRefused) {
    gSession.levelIndex = 23;
    // "../x" exists beside the game folder: it is refused, not just missing.
    const fs::path beside = dir_.path().parent_path() / ("x-" + dir_.path().filename().string());
    fs::create_directories(beside);
    // A real, playable Ogg file, so a path that slipped through the check would be heard and
    // change Path().
    fs::copy_file(dir_ / Track(5), beside / "song.ogg");
    const std::string climbing = "../" + beside.filename().string();
    for (const std::string& music : {climbing, std::string("/dev/zero"), (beside / "song.ogg").string()}) {
        SetMusic(music.c_str());
        testing::internal::CaptureStderr();
        StartTrackMusic(0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[WARNING] Track music fallback: MUSIC path outside the game folder: " + music),
                  std::string::npos)
            << err;
        EXPECT_EQ(Path(), Track(2)) << music;
    }
    // This folder lies beside the scratch folder, not in it, and has to be removed here. The loop
    // uses EXPECT and not ASSERT, so a failed check still gets to this line.
    fs::remove_all(beside);
}

TEST_F(TrackMusic, PodiumPlacingsPickTheirTrackOnce) {
    gPodiumPending = true;
    // The pairs sit on both sides of the boundary: placings up to 3 get track 11, from 4 on track
    // 12. StartTrackMusic leaves gPodiumPending set, so one assignment serves all four rounds.
    for (const auto& [placing, track] : {std::pair{1, 11}, std::pair{3, 11}, std::pair{4, 12}, std::pair{8, 12}}) {
        gChampionshipPlacing = placing;
        StartTrackMusic(1);
        EXPECT_EQ(Path(), Track(track)) << placing;
        EXPECT_EQ(impl().playlistLoop, 0);
        PlayOut();
        EXPECT_EQ(Path(), "") << "the podium track plays once";
    }
}

TEST_F(TrackMusic, TheFrontendPlaysItsCdTracksAndStartsMutedWhenMusicIsOff) {
    gFrontendLevelName = "frontend";
    gLevelInfo.REDBOOK[0] = 0;
    gLevelInfo.REDBOOK[1] = 1;
    StartFrontendMusic(audio);
    // Either track of the range may come first, and the test accepts both without foretelling the
    // draw.
    EXPECT_TRUE(Path() == Track(0) || Path() == Track(1)) << Path();
    EXPECT_EQ(impl().musicMuted, 0);
    gPlayerSettings.music_enabled = 0;
    // Music switched off in the settings still starts, only muted, so the source is in place if it
    // is turned on later.
    StartTrackMusic(1);
    EXPECT_EQ(impl().musicMuted, 1);
    // Another frontend level with its own folder plays that instead.
    gFrontendLevelName = "wrenhood";
    WriteOgg("levels/wrenhood/music/theme.ogg");
    // No slash at the end this time: the folder is found all the same and the file name is joined
    // with one.
    SetMusic("levels/wrenhood/music");
    StartTrackMusic(1);
    EXPECT_EQ(Path(), "levels/wrenhood/music/theme.ogg");
    // No CD tracks and no music: silence.
    gLevelInfo.MUSIC[0] = '\0';
    gLevelInfo.REDBOOK[0] = gLevelInfo.REDBOOK[1] = -1;
    StartTrackMusic(1);
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(impl().musicFramesLeft, 0.0);
    gAudio = nullptr;
    StartTrackMusic(1);   // nothing to do without an audio system
}

TEST_F(Music, AStreamBrokenWhilePlayingIsSkippedAndTheMixGoesOn) {
    // Twenty seconds, so that much of the file is still unread when it is cut.
    const std::string file = WriteOgg("long.ogg", 20.0);
    PlayMusicFolder(audio, file);
    impl().musicVolume = 1.0f;
    AddSound(5, CosineSample(441.0, 8000.0, 4410));
    const uint32_t voice = PlaySoundVoice(audio, 5, true, 0.0f, 1.0f);
    Mix();
    fs::resize_file(dir_ / file, 0);   // the file is cut while it plays
    testing::internal::CaptureStderr();
    // The decoder plays out what it has read already, then finds the file gone.
    for (int i = 0; i < 100 && !Path().empty(); ++i) Mix();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Music skipped: long.ogg: Cannot read/loop Ogg music stream"), std::string::npos) << err;
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(impl().musicStream, nullptr);
    EXPECT_TRUE(IsVoiceActive(audio, voice));
    // Mixed after the stream is gone, so what is heard here comes from the sound voice.
    const std::vector<int16_t> out = Mix();
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; })) << "the voices play on";
}

} // namespace
