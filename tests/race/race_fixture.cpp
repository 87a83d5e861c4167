/*
 * Runs a race on the generated content inside a test and puts the process back afterwards. SetUp
 * snapshots the globals first, then enters the data folder, discovers the content and builds the
 * recording renderer and the world holder that the load and free calls use. The frame helpers
 * share one order: advance the clocks, open a render frame, run the race update, draw if asked,
 * close the frame. Changed content files are logged in two lists, which TearDown plays back before
 * it returns to the old directory and restores the snapshot.
 */
#include "race/race_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ai/ai_driver.h"
#include "audio/audio_services.h"
#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_controls.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "scene/world_pass.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace kstest {

namespace {

// Stands in written_ for the old bytes of a file that did not exist. An empty string would not do,
// since an existing file may be empty.
const char kNoFile[] = "\x01";

// Writes a new file in the place of the old: the old one is a hard link into
// the content every test shares, and must not be written through.
void ReplaceFile(const fs::path& file, const std::string& bytes) {
    // New paths come through here too; the error_code overload keeps a failed removal from
    // throwing.
    std::error_code ec;
    fs::remove(file, ec);
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the caller goes on; binary mode keeps line ends as given.
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

// Everything the fixture changes that outlives a test in one process.
struct RaceFixture::SAVED {
    // These initialisers copy the globals, so constructing a SAVED takes the snapshot. A global
    // added here needs its line in Restore too.
    SESSION_STATE session = gSession;
    RACE_SETUP setup = gRaceSetup;
    RACE_SETUP savedSetup = gSavedRaceSetup;
    MENU_RACE_OPTIONS menu = gMenuRaceOptions;
    LOCAL_PLAYER_RECORD players[4];
    int32_t selectedCar = gSelectedCar;
    PLAYER_SETTINGS_VALUES settings = gPlayerSettings;
    RENDER_OPTIONS renderOptions = gRenderOptions;
    LEVEL_INFO levelInfo = gLevelInfo;
    OBJECT_TYPE objectTypes[OBJECT_TYPE_COUNT];
    BOUND_BOX objectWorldBox = gObjectWorldBox;
    ks::RandomStream gameplay = ks::gGameplayRandom;
    ks::RandomStream presentation = ks::gPresentationRandom;
    uint32_t wallTimeMs = gWallTimeMs;
    uint32_t frameMs = gFrameMs;
    float frameDt = gFrameDt;
    int32_t raceRequested = gRaceRequested;
    int32_t raceEndRequest = gRaceEndRequest;
    int32_t playbackStepping = gPlaybackStepping;
    bool onlineSession = gOnlineSessionActive;

    // Arrays cannot be copied by a member initialiser, so these two are filled in the body.
    SAVED() {
        std::copy(std::begin(gLocalPlayers), std::end(gLocalPlayers), players);
        std::copy(std::begin(gObjectTypes), std::end(gObjectTypes), objectTypes);
    }
    void Restore() const {
        gSession = session;
        gRaceSetup = setup;
        gSavedRaceSetup = savedSetup;
        gMenuRaceOptions = menu;
        std::copy(std::begin(players), std::end(players), gLocalPlayers);
        gSelectedCar = selectedCar;
        gPlayerSettings = settings;
        gRenderOptions = renderOptions;
        gLevelInfo = levelInfo;
        std::copy(std::begin(objectTypes), std::end(objectTypes), gObjectTypes);
        gObjectWorldBox = objectWorldBox;
        ks::gGameplayRandom = gameplay;
        ks::gPresentationRandom = presentation;
        gWallTimeMs = wallTimeMs;
        gFrameMs = frameMs;
        gFrameDt = frameDt;
        gRaceRequested = raceRequested;
        gRaceEndRequest = raceEndRequest;
        gPlaybackStepping = playbackStepping;
        gOnlineSessionActive = onlineSession;
    }
};

// Defined here, where SAVED is complete: unique_ptr needs the full type to delete it, and the
// header only declares it.
RaceFixture::RaceFixture() = default;
RaceFixture::~RaceFixture() = default;

void RaceFixture::SetUp() {
    ASSERT_FALSE(GeneratedContent().empty()) << "the content generator did not run";
    // Taken before the calls below change any global. A null saved_ tells TearDown that SetUp
    // stopped at the check above.
    saved_ = std::make_unique<SAVED>();
    ASSERT_EQ(EnterDataFolder(GeneratedContent(), "levels/track_00/track_00.w", &previousDir_), "");

    // Captured and dropped, to keep what discovery prints out of the test output.
    testing::internal::CaptureStdout();
    DiscoverContent();
    testing::internal::GetCapturedStdout();

    facade_ = CreateRendererFacade(CreateRecordingBackend());
    recorder_ = GetRecordingBackend(facade_);
    BeginRenderFrame(facade_);
    holder_ = CreateRenderWorldHolder();

    // The menus' choice: a Single Race on track_00 of the player's car (the
    // first installed one) and seven CPU cars of any rating.
    ChooseRace(RACE_CHOICE{});
    gPlaybackStepping = 0;   // no replay plays: a restart restarts the race set up here
}

void RaceFixture::TearDown() {
    if (!saved_) return;
    // The race content goes first, while the renderer it was loaded on still exists.
    FreeRaceContent(holder_);
    holder_ = nullptr;
    DestroyRenderer(facade_);
    recorder_ = nullptr;

    RestoreFiles();
    fs::current_path(previousDir_);
    // Comes after the clean-up calls, so that it also overwrites whatever they changed.
    saved_->Restore();
    saved_.reset();
}

void RaceFixture::SetUpRace(int32_t mode) {
    gSession.gameMode = mode;
    SetupRaceForMode();
}

// The :: inside picks the global function, which this member hides. Exceptions not derived from
// std::exception pass through to the test.
std::string RaceFixture::LoadRace() {
    try {
        ::LoadRace(*holder_);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

void RaceFixture::FreeRace() { ::FreeRace(*holder_); }

void RaceFixture::UpdateRace() { UpdateRaceFrame(); }

void RaceFixture::StepFrame(uint32_t ms) {
    AdvanceFrameClocks(ms);
    BeginRenderFrame(facade_);
    UpdateRace();
    EndRenderFrame();
    // Without an audio object the frame ends here.
    if (gAudio) {   // the frame's audio job, as the frame loop runs it
        UpdateSoundEvents();
        SubmitAudio(gAudio);
    }
}

void RaceFixture::StepFrames(int count, uint32_t ms) {
    for (int i = 0; i < count; ++i) StepFrame(ms);
}

// Draws after the update, so the picture shows this frame's state. Unlike StepFrame it runs no
// audio job.
void RaceFixture::DrawnFrame() {
    AdvanceFrameClocks(16);
    BeginRenderFrame(facade_);
    UpdateRace();
    DrawRaceFrame();
    EndRenderFrame();
}

void RaceFixture::DrawnWorldFrame() {
    AdvanceFrameClocks(16);
    BeginRenderFrame(facade_);
    UpdateRace();
    UpdateFogColour();
    RenderWorldPass(*holder_);
    DrawRaceFrame();
    EndRenderFrame();
}

void RaceFixture::HideFile(const std::string& relative) {
    const fs::path file = GeneratedContent() / relative;
    const fs::path aside = file.string() + ".hidden-by-test";
    // Throws when the file is missing, before anything is logged. For a hard link this moves just
    // this name, so the shared content keeps its own.
    fs::rename(file, aside);
    hidden_.emplace_back(file, aside);
}

void RaceFixture::WriteFile(const std::string& relative, const std::string& bytes) {
    const fs::path file = GeneratedContent() / relative;
    // Logged before the write, while the old bytes can still be read. Each write adds an entry,
    // even for the same file.
    written_.emplace_back(file, fs::exists(file) ? ReadFile(relative) : std::string(kNoFile));
    fs::create_directories(file.parent_path());
    ReplaceFile(file, bytes);
}

void RaceFixture::RestoreFiles() {
    // Newest first: a file holding "a", written with "b" and then "c", has logged "a" and "b"; "b"
    // is put back, then "a".
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
        if (it->second == kNoFile) fs::remove(it->first);
        else ReplaceFile(it->first, it->second);
    }
    // Follows the written files: a replacement written at a hidden file's path has been removed by
    // the loop above, so the name is free again.
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) fs::rename(it->second, it->first);
    // Emptied so that TearDown's call does nothing more after a test has called this itself.
    written_.clear();
    hidden_.clear();
}

std::string RaceFixture::ReadFile(const std::string& relative) {
    return ReadWholeFile(GeneratedContent() / relative);
}

// The CPU driver's controls, then the righting the local controls give a
// human's car that lies on its roof (nothing for any other player type).
static void ControlAiCarRightingLocal(PLAYER_SLOT* slot)
{
    ControlAiCar(slot);
    AutoRightCar(slot);
}

void RaceFixture::GiveCpuControlSource(PLAYER_SLOT* slot) { slot->readControls = ControlAiCarRightingLocal; }

std::vector<PLAYER_SLOT*> RaceFixture::Players() {
    std::vector<PLAYER_SLOT*> players;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) players.push_back(p);
    return players;
}

int32_t RaceFixture::Track00() { return FindLevelIndex("track_00"); }

} // namespace kstest
