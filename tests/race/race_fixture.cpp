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
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace kstest {

namespace {

constexpr uint32_t kFixtureSeed = 0x5EED;
constexpr uint32_t kStartWallTimeMs = 100000;
const char kNoFile[] = "\x01";

} // namespace

const fs::path& GeneratedContent() {
    static ScratchDir dir;
    static const fs::path path = [] {
#ifdef KESTRUNE_CONTENT_TOOL
        const std::string cmd =
            std::string("\"") + KESTRUNE_CONTENT_TOOL + "\" \"" + dir.path().string() + "\" >/dev/null";
        if (std::system(cmd.c_str()) == 0) return dir.path();
#endif
        return fs::path();
    }();
    return path;
}

// Everything the fixture changes that outlives a test in one process.
struct RaceFixture::SAVED {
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
    bool onlineSession = gOnlineSessionActive;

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
        gOnlineSessionActive = onlineSession;
    }
};

RaceFixture::RaceFixture() = default;
RaceFixture::~RaceFixture() = default;

void RaceFixture::SetUp() {
    ASSERT_FALSE(GeneratedContent().empty()) << "the content generator did not run";
    saved_ = std::make_unique<SAVED>();
    previousDir_ = fs::current_path();
    fs::current_path(GeneratedContent());

    testing::internal::CaptureStdout();
    DiscoverContent();
    testing::internal::GetCapturedStdout();

    facade_ = CreateRendererFacade(CreateRecordingBackend());
    recorder_ = GetRecordingBackend(facade_);
    BeginRenderFrame(facade_);
    holder_ = CreateRenderWorldHolder();

    // The menus' choice: a Single Race on track_00 of the player's car (the
    // first installed one) and seven CPU cars of any rating.
    gMenuRaceOptions.track = Track00();
    gMenuRaceOptions.cars = 8;
    gMenuRaceOptions.laps = 3;
    gMenuRaceOptions.pickups = 1;
    gMenuRaceOptions.reverse = 0;
    gMenuRaceOptions.mirror = 0;
    gSelectedCar = gMenuRaceOptions.playerCar;
    std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Tester");
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.single_bot_rating = -1;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    gSession.randomCars = 0;
    gSession.randomTracks = 0;
    gSession.paused = 0;
    gOnlineSessionActive = false;
    ks::gGameplayRandom.Seed(kFixtureSeed);
    ks::gPresentationRandom.Seed(kFixtureSeed);
    gWallTimeMs = kStartWallTimeMs;
    gFrameMs = 0;
    gFrameDt = 0.0f;
}

void RaceFixture::TearDown() {
    if (!saved_) return;
    FreeRace();
    UnloadLevel();
    for (int32_t slot = 64; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
    DestroyRenderWorldHolder(holder_);
    holder_ = nullptr;
    DestroyRenderer(facade_);
    recorder_ = nullptr;

    gCarShadows.clear();
    gCarCatalogue.clear();
    gCarInstalled.clear();
    gCarSkins.clear();
    AllocateCarInfo(0);
    ResetLevelTable();

    RestoreFiles();
    fs::current_path(previousDir_);
    saved_->Restore();
    saved_.reset();
}

void RaceFixture::SetUpRace(int32_t mode) {
    gSession.gameMode = mode;
    SetupRaceForMode();
}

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
    gFrameMs = ms;
    gFrameDt = static_cast<float>(ms) / 1000.0f;
    gWallTimeMs += ms;
    BeginRenderFrame(facade_);
    UpdateRace();
    EndRenderFrame();
}

void RaceFixture::StepFrames(int count, uint32_t ms) {
    for (int i = 0; i < count; ++i) StepFrame(ms);
}

void RaceFixture::HideFile(const std::string& relative) {
    const fs::path file = GeneratedContent() / relative;
    const fs::path aside = file.string() + ".hidden-by-test";
    fs::rename(file, aside);
    hidden_.emplace_back(file, aside);
}

void RaceFixture::WriteFile(const std::string& relative, const std::string& bytes) {
    const fs::path file = GeneratedContent() / relative;
    written_.emplace_back(file, fs::exists(file) ? ReadFile(relative) : std::string(kNoFile));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void RaceFixture::RestoreFiles() {
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
        if (it->second == kNoFile) fs::remove(it->first);
        else std::ofstream(it->first, std::ios::binary) << it->second;
    }
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) fs::rename(it->second, it->first);
    written_.clear();
    hidden_.clear();
}

std::string RaceFixture::ReadFile(const std::string& relative) {
    return ReadWholeFile(GeneratedContent() / relative);
}

void RaceFixture::GiveCpuControlSource(PLAYER_SLOT* slot) { slot->readControls = ControlAiCar; }

std::vector<PLAYER_SLOT*> RaceFixture::Players() {
    std::vector<PLAYER_SLOT*> players;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) players.push_back(p);
    return players;
}

int32_t RaceFixture::Track00() { return FindLevelIndex("track_00"); }

} // namespace kstest
