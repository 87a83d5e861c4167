// The race regressions of results, championships and game modes: the
// results after the finish, the countdown beeps, the championship's rounds,
// points and retries, the rules of each offline mode, the Time Trial ghost,
// the Tindrel result rows, the rocket camera, the car reset, the electro-zap
// and the global pickup's flash. Each row inspects only its own state.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "audio/audio_services.h"
#include "audio/music.h"
#include "audio/sound_events.h"
#include "devtools/race_regressions.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screen_fade.h"
#include "level/level_info.h"
#include "level/models.h"
#include "level/level_table.h"
#include "level/level_queries.h"
#include "objects/pickups.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/player_slots.h"
#include "platform/not_in_build.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/ghost_cars.h"
#include "replay/replay_services.h"

namespace {

constexpr int32_t kZapEffectType = 28;
constexpr int32_t kFireworkType = 19;
constexpr int32_t kFirstTindrelCar = 29;
constexpr int32_t kTindrelCarCount = 4;
constexpr int32_t kTindrelField = 30;
constexpr int32_t kTindrelPageOffset = 35;
constexpr int32_t kTindrelColourSpread = 14;   // more cars than this differ from the first one's colour
constexpr int32_t kBombDarkFloor = -1000;

bool ScreenOpen() { return gCurrentStateEngine != nullptr; }

bool StoredGhostLoaded(int32_t minimumSamples)
{
    const GHOST_INFO* stored = gGhostBuffers.stored;
    return stored && stored->lapTimeMs != GHOST_EMPTY_LAP_MS && gGhostCar && gGhostCar->body &&
           stored->sampleCount > minimumSamples;
}

bool ObjectOfTypeExists(int32_t type)
{
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == type) return true;
    return false;
}

// Every textured polygon of every level of the body model uses the page.
bool BodyUsesPage(const PLAYER_SLOT& p, int32_t page)
{
    const MODEL* body = p.car.modelSet ? p.car.modelSet->bodyModel : nullptr;
    if (!body) return false;
    for (int32_t i = 0; i < body->polyCount; ++i)
        if (body->polys[i].texture >= 0 && body->polys[i].texture != page) return false;
    return true;
}

// The colour of the body's first corner: the race load writes one colour per car.
uint32_t BodyColour(const PLAYER_SLOT& p)
{
    const MODEL* body = p.car.modelSet ? p.car.modelSet->bodyModel : nullptr;
    return body && body->polyCount > 0 && body->colours ? body->colours[0][0] : 0;
}

void TestTindrelField()
{
    int32_t seen[kTindrelCarCount] = {};
    bool slotTaken[PLAYER_SLOT_COUNT] = {};
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const int32_t car = p->car.carInfoIndex;
        if (car < kFirstTindrelCar || car >= kFirstTindrelCar + kTindrelCarCount)
            throw std::runtime_error("Tindrel race used a regular car");
    }
    if (gRaceSetup.entryCount != kTindrelField) throw std::runtime_error("Tindrel grid incomplete");
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->car.modelSet || !p->car.modelSet->bodyModel) throw std::runtime_error("Tindrel body missing");
        if (!BodyUsesPage(*p, p->car.carInfoIndex + kTindrelPageOffset))
            throw std::runtime_error("Tindrel variant texture page mismatch");
        if (p->index < 0 || p->index >= PLAYER_SLOT_COUNT || slotTaken[p->index])
            throw std::runtime_error("Duplicate Tindrel player slot");
        slotTaken[p->index] = true;
        ++seen[p->car.carInfoIndex - kFirstTindrelCar];
    }
    for (int32_t n : seen)
        if (n == 0) throw std::runtime_error("Not all four Tindrel variants spawned");
    // Each car's colour is drawn for it alone at the race load.
    const uint32_t first = BodyColour(*gPlayerList);
    int32_t others = 0;
    for (const PLAYER_SLOT* p = gPlayerList->next; p; p = p->next)
        if (BodyColour(*p) != first) ++others;
    if (others <= kTindrelColourSpread) throw std::runtime_error("Tindrel body colours were not randomized independently");
}

}  // namespace

int32_t ReadRegressionNumber(const std::string& text, size_t from)
{
    if (from >= text.size()) return -1;
    int64_t n = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(n);
}

void TestResultsVisible(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    if (local.finishTimeMs == 0 || gFinishTable[0].timeMs == 0 || gMenu.currentPage || ScreenOpen() ||
        gSession.paused)
        throw std::runtime_error("Race results hidden after pause/resume");
}

void TestCountdownBeeps(const std::string&)
{
    ExpectSoundEventCount(7, 22050, 127, 0, 3);
    ExpectSoundEventCount(7, 31000, 127, 0, 1);
    ExpectSoundEventCount(7, 37000, 127, 0, 1);
}

void TestCupRound(const std::string& text)
{
    const int32_t round = ReadRegressionNumber(text, std::strlen("race-cup-round-"));
    if (round < 0 || round != gChampionship.round) throw std::runtime_error("Championship did not advance");
}

void TestCupPoints(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    int32_t localPlace = 0;
    for (int32_t i = 0; i < CUP_ENTRANTS && localPlace == 0; ++i)
        if (gChampionship.sortedStandings[i].slot == local.index) localPlace = i + 1;
    if (gChampionship.sortedStandings[0].points <= 0 || localPlace != 1 ||
        gChampionship.nextAction != CUP_NEXT_ROUND || gChampionship.raceEndState != CUP_RESULTS_COUNTING ||
        ScreenOpen())
        throw std::runtime_error("Original cup points/standings screen failed");
}

void TestCupMenu(const std::string&)
{
    if (gChampionship.raceEndState != CUP_RESULTS_DONE || !ScreenOpen())
        throw std::runtime_error("Standings did not advance to the race menu");
}

void TestCupRetry(const std::string&)
{
    if (gChampionship.round != 0 || gChampionship.triesLeft != 2 || RegressionLocalPlayer().finishTimeMs != 0)
        throw std::runtime_error("Cup retry did not consume a life and restart the same race");
}

void TestTrialLoaded(const std::string&)
{
    if (!StoredGhostLoaded(99)) throw std::runtime_error("Saved PC ghost was not loaded");
}

void TestTrialLap(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    if (local.car.lapsDone < 1 || !StoredGhostLoaded(99) || local.finishTimeMs != 0)
        throw std::runtime_error("Time trial did not record/replay a lap ghost");
    if (gGhostCursor <= 0 || gGhostCar->body->collisionClass != 0)
        throw std::runtime_error("Ghost interpolation/collision rules missing");
}

void TestGameMode(const std::string& text)
{
    const int32_t mode = ReadRegressionNumber(text, std::strlen("race-mode-"));
    if (mode < 0 || mode != gSession.gameMode || mode != gRaceSetup.gameMode)
        throw std::runtime_error("Wrong offline game mode");
    if (mode == GAME_MODE_TIME_TRIAL || mode == GAME_MODE_PRACTICE || mode == GAME_MODE_STUNT_ARENA) {
        if (gRaceSetup.entryCount != 1 || gRaceSetup.pickups || gEventReplay.playing)
            throw std::runtime_error("Solo mode rules missing");
        if (mode == GAME_MODE_TIME_TRIAL && !gGhostsEnabled)
            throw std::runtime_error("Time trial ghost recording disabled");
        const LEVEL_ENTRY* level = GetLevelEntry(gSession.levelIndex);
        if (mode == GAME_MODE_STUNT_ARENA && (!level || level->kind != LEVEL_KIND_STUNT || gStarCount == 0))
            throw std::runtime_error("Stunt Arena stars missing");
    }
    if (mode == GAME_MODE_TINDREL_FERRAGO) TestTindrelField();
    if (mode == GAME_MODE_CHAMPIONSHIP) {
        const CHAMPIONSHIP_STATE& c = gChampionship;
        const bool cupKnown = c.cup > 0 && c.cup < CUP_COUNT && c.round >= 0 && c.round < gCups[c.cup].roundCount &&
                              c.round < CUP_MAX_ROUNDS;
        if (!cupKnown || c.cup != gMenuRaceOptions.cup || gCups[c.cup].rounds[c.round].level != gSession.levelIndex)
            throw std::runtime_error("Cup race setup incorrect");
    }
    std::printf("PASS mode %ld: racers=%ld stars=%ld ghost=%ld\n", long(mode), long(gRaceSetup.entryCount),
                long(gStarCount), long(gGhostsEnabled ? 1 : 0));
    std::fflush(stdout);
}

void TestTindrelResults(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    if (gRaceSetup.entryCount != kTindrelField || local.finishPlace != kTindrelField - 1)
        throw std::runtime_error("Tindrel thirty-place result ordering failed");
    for (int32_t i = 0; i < kTindrelField; ++i)
        if (gFinishTable[i].timeMs == 0 || !gFinishTable[i].player)
            throw std::runtime_error("Tindrel result row missing");
}

void TestRocketTarget(const std::string&)
{
    const PLAYER_SLOT& local = RegressionLocalPlayer();
    if (!local.lockTarget || local.lockTime <= 0) throw std::runtime_error("Rocket did not acquire a target");
}

void TestRocketCamera(const std::string&)
{
    const CAMERA* camera = gRocketCamera;
    if (!camera || !camera->inUse || !camera->target || camera->target->type != kFireworkType)
        throw std::runtime_error("Homing rocket did not open the rocket camera");
    std::printf("PASS rocket camera follows the homing firework\n");
    std::fflush(stdout);
}

void TestRocketCameraDone(const std::string&)
{
    if (gRocketCamera) throw std::runtime_error("Rocket camera outlived its firework");
    std::printf("PASS rocket camera closed with its firework\n");
    std::fflush(stdout);
}

void TestResetDone(const std::string&)
{
    if (RegressionLocalPlayer().car.respawnTime != 0 || gScreenFadeMode != SCREEN_FADE_IN_DONE)
        throw std::runtime_error("Reposition/fade did not finish");
}

void TestZapped(const std::string&)
{
    const float stun = RegressionLocalPlayer().car.stunTime;
    if (!ObjectOfTypeExists(kZapEffectType) || !(stun > 0)) throw std::runtime_error("Original electro-zap effect missing");
    std::printf("PASS original electro-zap objects active, timer %.3f\n", double(stun));
    std::fflush(stdout);
}

void TestStarFlash(const std::string& text)
{
    if (text == "race-star-flash" && !(gPulseFlashTime > 0))
        throw std::runtime_error("Global pickup flash did not activate through weapon control");
    if (text == "race-star-recovered" && gPulseFlashTime != 0)
        throw std::runtime_error("Global pickup flash did not finish");
}

void TestStarCollected(const std::string&)
{
    bool awarded = true;
    if (gSession.gameMode == GAME_MODE_PRACTICE) {
        const int32_t* flags = GetLevelProgressFlags(gSession.levelIndex);
        awarded = flags && (*flags & PROGRESS_PRACTICE_STAR) != 0;
    } else if (gSession.gameMode == GAME_MODE_STUNT_ARENA) {
        awarded = gStarProgress.collected > 0;
    }
    if (!awarded) throw std::runtime_error("Original star handler did not award progress");
}

void TestVorrowStart(const std::string&)
{
    constexpr float kStartX = 8900.0f, kStartY = 400.0f, kStartZ = 5550.0f;
    constexpr char kMusic[] = "levels\\vorrowstunt\\custom\\music\\";
    const VECTOR3& pos = RegressionLocalPlayer().body->body.pos;
    const LEVEL_INFO& info = gLevelInfo;
    const bool spawn = std::strcmp(info.folder, "vorrowstunt") == 0 && info.STARTPOS.x == kStartX &&
                       info.STARTPOS.y == kStartY && info.STARTPOS.z == kStartZ && info.STARTROT == 0.25f &&
                       std::fabs(pos.x - kStartX) <= 200.0f && std::fabs(pos.z - kStartZ) <= 200.0f;
    if (!spawn || std::strcmp(info.MUSIC, kMusic) != 0)
        throw std::runtime_error("Vorrow stunt arena spawn or music differs from its INF");
    if (GetCurrentMusicPath(gAudio).find("Liveset.ogg") == std::string::npos)
        throw std::runtime_error("Vorrow arena fell back instead of playing its own music");
    std::printf("PASS Vorrow stunt spawn: %.1f %.1f %.1f, music %s\n", double(pos.x), double(pos.y), double(pos.z),
                info.MUSIC);
    std::fflush(stdout);
}

void TestCupLocalFinish(const std::string&)
{
    // The HUD's everyone-finished value stays 0 while any other car races.
    if (RegressionLocalPlayer().finishTimeMs == 0 || gViewFinishTimeMs != 0)
        throw std::runtime_error("Fixture must finish only the local driver");
}

void TestBombDarkening(const std::string& text)
{
    const CAR& car = RegressionLocalPlayer().car;
    if (text == "race-bomb-active" && (car.bombCarried == 0 || car.flashLevel != kBombDarkFloor))
        throw std::runtime_error("Original bomb darkening did not activate");
    if (text == "race-bomb-recovered" && (car.bombCarried != 0 || car.flashLevel != 0))
        throw std::runtime_error("Original bomb darkening did not recover");
}

void TestResetGhost(const std::string&)
{
    // Out of play (state 2), early in the countdown, and drawn in the view
    // by the see-through drawer of cars that do not collide.
    const CAR& car = RegressionLocalPlayer().car;
    if (car.controlState != 2 || car.inView == 0 || !(car.respawnTime > 1.0f))
        throw std::runtime_error("Reposition ghost car was not drawn");
}
