// The podium ceremony: its scene (LoadPodiumAssets), its states
// (UpdatePodiumCeremony), the cars' hops, the winner's sparks, the banner,
// the place label, and the checks of the menu scripts.
#include "race/podium.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/player_car.h"
#include "frontend/screen_fade.h"
#include "frontend/state_engine.h"
#include "level/level_load.h"
#include "level/render_world.h"
#include "objects/bomb.h"
#include "objects/firework.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/collision_polys.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/championship.h"
#include "race/hud_view.h"
#include "race/hud_widgets.h"
#include "race/progress_flags.h"
#include "race/race_checks.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "render/texture_loader.h"
#include "replay/replay_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_info.h"

// Runs the ceremony as a state machine that UpdatePodiumCeremony advances: the banner, then place
// and show in turn until the cars are on stage, then a fade back to the menus. LoadPodiumAssets
// must run first, as it creates the cars and derives their number from gPodiumInfo. A player in
// the top three sees them dropped one by one from third to first; otherwise all three drop
// together and the player's own car follows. The states share gPodium, where carsPlaced tells the
// others who is on stage and stateTime restarts after the banner and after each show.
PODIUM gPodium = {};

// Indexed by slot: first, second, third, then the player's car when it missed the podium. y grows
// downwards, so the hops subtract from it.
const VECTOR3 kPodiumSpots[4] = {
    {-1628.0f, -1000.0f, 1763.0f},
    {-1801.0f, -1000.0f, 1588.0f},
    {-1448.0f, -1000.0f, 1950.0f},
    {-1515.0f, -1000.0f, 1665.0f},
};

namespace {

constexpr int32_t kPodiumGridKind = 7;      // a held car
constexpr int32_t kPlayerSlot = 3;
constexpr float kBannerTime = 3.0f;
constexpr float kSingleShowTime = 5.0f;
constexpr float kTripleShowTime = 7.0f;
constexpr float kEndTime = 3.0f;
constexpr float kEndTimeOff = 5.5f;
constexpr float kCameraSpeed = 0.85f;
constexpr float kBombFuse = 8.0f;
constexpr int32_t kSparkType = 25;
constexpr uint32_t kBannerColour = 0xFFEBEB10u;

float Presentation() { return ks::gPresentationRandom.Unit(); }

// Null for an empty slot or a car without a body. The callers skip such a car, and the ceremony
// goes on with fewer.
PLAYER_SLOT* Slot(int32_t k)
{
    PLAYER_SLOT& slot = gPlayerSlots[k];
    return slot.type != PLAYER_NONE && slot.body ? &slot : nullptr;
}

int32_t PodiumCar(int32_t slot)
{
    return slot == kPlayerSlot ? gPodiumInfo.playerCar : gPodiumInfo.cars[std::clamp(slot, 0, 2)];
}

bool SplitPlay() { return gSplitSetupActive != 0; }

// The entrant of the sorted standings at position i; after a game over the
// one who finished the last round in place i with this car.
int32_t PodiumEntrant(int32_t i, int32_t car)
{
    // The player's own car takes entrant 0 without a look at the standings.
    if (i == kPlayerSlot) return 0;
    const CHAMP_STANDING* rows = gChampionship.sortedStandings;
    if (!gPodiumInfo.cupFinished && !SplitPlay()) {
        // place counts from 0, so i = 0 finds the round's winner, and the car must match too.
        // Without a match the result is -1 and CreatePodiumCar falls back to the car's own name.
        const int32_t round = std::clamp(gChampionship.round, 0, CUP_MAX_ROUNDS - 1);
        for (int32_t k = 0; k < CUP_ENTRANTS; ++k)
            if (rows[k].place[round] == i && rows[k].car == car) return rows[k].slot;
        return -1;
    }
    return rows[std::clamp(i, 0, CUP_ENTRANTS - 1)].slot;
}

void CreatePodiumCar(int32_t i)
{
    GRID_ENTRY entry = {};
    entry.kind = kPodiumGridKind;
    // Must be i: the rest of the ceremony finds the cars in gPlayerSlots by this number and uses
    // it to index kPodiumSpots.
    entry.gridSlot = i;
    entry.car = PodiumCar(i);
    const int32_t entrant = PodiumEntrant(i, entry.car);
    const char* name = nullptr;
    if (entrant >= 0 && entrant < gRaceSetup.entryCount) {
        name = gRaceSetup.entries[entrant].name;
        if (SplitPlay()) entry.skin = gRaceSetup.entries[entrant].skin;
    } else if (entry.car >= 0 && entry.car < gCarCount) {
        name = gCarInfo[entry.car].name;
    }
    std::snprintf(entry.name, sizeof entry.name, "%.15s", name ? name : "");
    CreatePlayerCar(&entry);
}

void PlacePodiumCar(int32_t slot)
{
    PLAYER_SLOT* p = Slot(slot);
    if (!p) return;
    PlaceCar(&p->car, &kPodiumSpots[slot], &gPodium.matrix);
}

void SetAngularDamping(int32_t slot)
{
    if (PLAYER_SLOT* p = Slot(slot)) p->body->body.angDampingBase = 0.005f;
}

void StopSpin(int32_t slot)
{
    if (PLAYER_SLOT* p = Slot(slot)) p->body->body.angVel = {0.0f, 0.0f, 0.0f};
}

// The player's car is dropped last: it drives off with a bomb on it.
void ReleasePlayerCar()
{
    MoveFrontendCamera(23);
    PLAYER_SLOT* p = Slot(kPlayerSlot);
    if (!p) return;
    p->body->onMove = MoveCar;
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
    WORLD_OBJECT* bomb = CreateObject(&p->body->body.pos, &gIdentityMatrix, OBJECT_TYPE_BOMB, &record);
    // The bomb may not have been created, so both pointers are tested before the fuse is written
    // into its data.
    if (bomb && bomb->data) static_cast<BOMB*>(bomb->data)->blast.timer = kBombFuse;
}

void PlaceNextCar()
{
    PODIUM& g = gPodium;
    // With the player in the top three, successive calls give 2, 1 and 0. Otherwise the first
    // gives PODIUM_ALL_THREE, which takes the other branch, and the second gives 3.
    const int32_t slot = GetPodiumSlotToPlace(g.carsPlaced, IsPodiumOn());
    if (slot >= 0) {
        PlacePodiumCar(slot);
        // Counted even when the slot is empty, or the count would never reach carCount and the
        // ceremony would not end.
        g.carsPlaced += 1;
        g.labelOn = 1;
        g.labelSize = 300.0f;
        SetAngularDamping(slot);
        g.showTime = kSingleShowTime;
        if (slot == 0) g.sparksOn = 1;
        if (slot == 0 || slot == 1) StopSpin(slot + 1);
    } else {
        for (int32_t slot = 0; slot < 3; ++slot) PlacePodiumCar(slot);
        // Jumps from 0 to 3, so a carCount of 4 leaves one more drop for the player's car.
        g.carsPlaced = 3;
        g.showTime = kTripleShowTime;
        g.labelOn = 0;
        g.labelSize = 300.0f;
        SetAngularDamping(0);
    }
    if (g.carsPlaced == 4) ReleasePlayerCar();
    g.state = PODIUM_SHOW;
}

void LaunchFireworks()
{
    PODIUM& g = gPodium;
    g.fireworkTimer += gFrameDt;
    // nextFirework starts at 0, so the first firework goes up in the first show frame that takes
    // any time.
    if (!(g.fireworkTimer > g.nextFirework)) return;
    const VECTOR3 at = {-1628.0f - 256.0f + 512.0f * Presentation(), -600.0f - 100.0f * Presentation(),
                        1763.0f - 256.0f + 512.0f * Presentation()};
    const OBJECT_INIT_RECORD record = {};
    CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_FIREWORK, &record);
    g.fireworkTimer = 0.0f;
    // For random values from 0 to 1 the next wait is between 0.1 and 2.6 s.
    g.nextFirework = 0.1f + 2.5f * Presentation();
}

void ShowCar()
{
    PODIUM& g = gPodium;
    if (g.labelOn) DrawPodiumPlaceLabel();
    if (g.sparksOn) EmitPodiumSparks();
    UpdatePodiumCars();
    LaunchFireworks();
    if (IsPodiumOn()) {
        // In a 5 s show the camera goes to the new car after 1.25 s and back to 19 after 3.75 s.
        // One, two or three cars placed select cameras 22, 21 and 20.
        if (g.stateTime > 0.75f * g.showTime) MoveFrontendCamera(19);
        else if (g.stateTime > 0.25f * g.showTime) MoveFrontendCamera(23 - std::min(g.carsPlaced, 3));
    }
    if (g.stateTime > g.showTime) {
        // Reset after the calls above, which still need stateTime as a share of showTime.
        g.stateTime = 0.0f;
        g.labelOn = 0;
        g.sparksOn = 0;
        g.state = g.carsPlaced >= g.carCount ? PODIUM_END : PODIUM_PLACE;
    }
}

// Back to the menus at full black: the room as the menus have it.
void LeavePodium()
{
    gPodium.stateTime = 0.0f;
    gPodiumPending = false;
    UnloadLevel();
    ResetRaceState();
    if (gFrontendRenderWorldHolder) {
        RenderWorldHolder& holder = *gFrontendRenderWorldHolder;
        const std::string path = GetFrontendLevelPath();
        IndexLevelOverrides(path.c_str(), false);
        RefreshOverriddenTextures();
        LoadFrontendLevelSettings();
        LoadRenderWorld(holder, path);
        LoadFrontendWorld(holder);
    }
    // LoadPodiumAssets put effect pictures on pages 85 to 87, so the menus need their own loaded
    // again.
    LoadTexturePage("cars/misc/carbox1.bmp", 85);
    LoadTexturePage("cars/misc/carbox2.bmp", 86);
    LoadTexturePage("cars/misc/carbox3.bmp", 87);
    JumpFrontendCamera(1);
    MoveFrontendCamera(14);
    EnterTopLevelMenu();
    ReturnToSplitScreenMenu();
    SetScreenFade(SCREEN_FADE_IN);
    if (IsBackdropRaceMode()) gBackdropChangeRequested = true;
}

void EndCeremony()
{
    PODIUM& g = gPodium;
    // fadeStarted lets the fade be requested once and not again in each frame until the screen is
    // black.
    if (!g.fadeStarted && g.stateTime > (IsPodiumOn() ? kEndTime : kEndTimeOff)) {
        SetScreenFade(SCREEN_FADE_OUT);
        g.fadeStarted = 1;
    }
    if (g.fadeStarted && gScreenFadeMode == SCREEN_FADE_BLACK) LeavePodium();
}

} // namespace

// Split-screen play counts as on the podium whatever the place, so it gets three cars dropped one
// by one.
bool IsPodiumOn() { return gPodiumInfo.playerPlace <= 3 || SplitPlay(); }

int32_t GetPodiumSlotToPlace(int32_t carsPlaced, bool podiumOn)
{
    if (carsPlaced >= 3) return kPlayerSlot;
    return podiumOn ? 2 - carsPlaced : PODIUM_ALL_THREE;
}

void LoadPodiumAssets()
{
    gSession.paused = 0;
    gEventReplay.active = 0;
    InstallObjectTypeTable();
    while (gPlayerList) RemovePlayer(gPlayerList);
    InitPlayerSlots();
    // The players have just been removed, so the old pointer must not be kept.
    gViewPlayer = nullptr;

    gPodium = PODIUM{};
    // The fourth car is the player's, needed when none of the first three is.
    gPodium.carCount = gPodiumInfo.playerPlace > 3 && !SplitPlay() ? 4 : 3;
    RotationMatrixY(&gPodium.matrix, 0.5f);   // half a revolution
    for (int32_t i = 0; i < gPodium.carCount; ++i) CreatePodiumCar(i);

    LoadTexturePage("gfx/fxpage1.bmp", 85);
    LoadTexturePage("gfx/fxpage2.bmp", 86);
    LoadTexturePage("gfx/fxpage3.bmp", 87);
    ShowMenu(nullptr);
    gCurrentStateEngine = nullptr;

    SetFrontendCameraMoveTime(kCameraSpeed);
    // The jump sets the start and the move the goal, so the banner opens with a glide from camera
    // 18 to 19.
    JumpFrontendCamera(18);
    MoveFrontendCamera(19);
}

void UpdatePodiumCeremony()
{
    PODIUM& g = gPodium;
    g.stateTime += gFrameDt;
    switch (g.state) {
    case PODIUM_BANNER:
        DrawPodiumBanner();
        if (g.stateTime > kBannerTime) {
            g.state = PODIUM_PLACE;
            g.stateTime = 0.0f;
            g.carsPlaced = 0;
            g.nextFirework = 0.0f;
            g.fadeStarted = 0;
            SetFrontendCameraMoveTime(kCameraSpeed);
        }
        break;
    case PODIUM_PLACE: PlaceNextCar(); break;
    case PODIUM_SHOW: ShowCar(); break;
    default: EndCeremony(); break;
    }
}

void UpdatePodiumCars()
{
    const float dt = gFrameDt;
    if (dt <= 0.0f) return;
    const PODIUM& g = gPodium;
    // Walks the cars in the order they were dropped: slot 2 after one drop, slots 2 and 1 after
    // two. Slot 3 is never reached, so the player's car is not made to hop.
    for (int32_t k = 0, slot = 2; slot >= 0 && k < g.carsPlaced; --slot, ++k) {
        PLAYER_SLOT* p = Slot(slot);
        if (!p) continue;
        RIGID_BODY& b = p->body->body;
        if (p->car.groundContacts > 3 || b.contactCount > 0) {
            // A car that touches down is thrown up again. The factor of mass gives heavy and light
            // cars the same speed, 800 units a second for a frame of 0.02 s.
            b.impulse.y -= 40000.0f * dt * b.mass;
            b.angVel = {0.0f, 0.0f, 0.0f};
        } else {
            // Swings the car to and fro five times in a show. In a 5 s show that is one swing a
            // second, with a first peak of pi radians a second at 0.25 s.
            b.angVel.y = kPi * std::sin(10.0f * kPi * g.stateTime / g.showTime);
        }
        const VECTOR3 right = MatrixRow(b.matrix, 0), look = MatrixRow(b.matrix, 2);
        const float push = 20000.0f * dt;
        // Levels a car tilted by more than about 6 degrees, the angle whose sine is 0.1. As y
        // points down, a negative right.y means a raised right side, and a turn about look lowers
        // it; the next line does the same for the nose.
        if (std::fabs(right.y) > 0.1f) b.angImpulse = right.y < 0.0f ? b.angImpulse + look * push : b.angImpulse - look * push;
        if (std::fabs(look.y) > 0.1f) b.angImpulse = look.y < 0.0f ? b.angImpulse - right * push : b.angImpulse + right * push;
        // These three keep the car awake, as a sleeping one would stay down and stop hopping.
        b.restTime = 0.0f;
        b.timeOffGround = 0.0f;
        b.asleep = 0;
    }
}

void EmitPodiumSparks()
{
    const PODIUM& g = gPodium;
    float h = std::sin(kPi * g.stateTime / g.showTime);
    const VECTOR3 drift = {0.0f, 0.0f, 0.0f};
    // h is at most 1, so one spark brings it to 0 or less and the loop ends. For even random
    // values from 0 to 1, h is the chance of a spark in this frame: 0.71 a quarter into the show,
    // 1 halfway.
    while (h > Presentation()) {
        VECTOR3 at = kPodiumSpots[0];
        at.x += 140.0f * Presentation() - 70.0f;
        at.z += 140.0f * Presentation() - 70.0f;
        CreateSpark(kSparkType, &at, 100.0f, &drift, 0);
        h -= 1.0f;
    }
}

PODIUM_BANNER_TEXT GetPodiumBannerText(wchar_t* line1, int32_t size)
{
    PODIUM_BANNER_TEXT t = {};
    t.height = 142.0f;
    // line1 stays null here, which tells DrawPodiumBanner to draw nothing.
    if (!IsPodiumOn() || size <= 0) return t;
    const int32_t place = std::clamp(gPodiumInfo.playerPlace, 1, 3);
    if (SplitPlay()) std::swprintf(line1, size_t(size), L"Championship finished!");
    else std::swprintf(line1, size_t(size), L"%ls %ls!", gTextTable[150], gTextTable[163 + place]);
    // Points into the caller's buffer, which must outlive the returned text.
    t.line1 = line1;
    const int32_t cup = gChampionship.cup;
    if (cup < 1 || cup > 4 || SplitPlay() || gPendingUnlockMessage != -1) {
        // The lines are 26 units apart, so a box without the lower two is 52 shorter: 142 - 52 =
        // 90.
        t.height = 90.0f;
        return t;
    }
    // Winning cup 1 takes entries 154 and 157. Cup 4 has no next cup and fills closing in place of
    // the two lower lines.
    if (place == 1) {
        if (cup < 4) {
            t.line2 = gTextTable[153 + cup];
            t.line3 = gTextTable[157];
        } else {
            t.closing = gTextTable[523];
        }
    } else if (cup < 4) {
        t.line2 = gTextTable[151];
        t.line3 = gTextTable[152];
    } else {
        t.closing = gTextTable[524];
    }
    return t;
}

void DrawPodiumBanner()
{
    wchar_t first[128];
    const PODIUM_BANNER_TEXT t = GetPodiumBannerText(first, 128);
    if (!t.line1) return;
    DrawBox(0, 108.0f, 169.0f, 424.0f, t.height, 34.0f, 0.0f);
    auto line = [](const wchar_t* text, float y) {
        if (!text) return;
        // Centres the text in the 360 units from x 140 at 12 units a character. "Championship
        // finished!" has 22 characters and takes 264, so it starts at 188.
        const float x = 140.0f + (360.0f - 12.0f * float(std::wcslen(text))) / 2.0f;
        DrawTextFitted(kBannerColour, text, x, y, 12.0f, 24.0f);
    };
    if (!gMenuFont) return;
    line(t.line1, 201.0f);
    line(t.line2, 227.0f);
    line(t.line3, 253.0f);
    if (t.closing) DrawText(140.0f, 227.0f, kBannerColour, t.closing, TEXT_CENTRE, 0.0f);
}

void DrawPodiumPlaceLabel()
{
    PODIUM& g = gPodium;
    // Shrinking from 300 to 32 at 500 a second takes about 0.54 s; then the label stands still.
    g.labelSize = std::max(32.0f, g.labelSize - 500.0f * gFrameDt);
    const float s = g.labelSize;
    // The label fades in as it shrinks: alpha is 0 at size 300, 100 at size 200 and full from 45
    // down.
    const uint32_t colour = s >= 44.0f ? uint32_t(std::clamp(int32_t(300.0f - s), 0, 255)) << 24 | 0x00FFFFFFu
                                       : 0xFFFFFFFFu;
    const bool player = g.carsPlaced > 3;
    // carsPlaced already includes this car, so 1 means third place and 3 means first.
    const int32_t place = player ? gPodiumInfo.playerPlace : 4 - g.carsPlaced;
    // The place as the HUD's font writes it, 2s high, and its ordinal suffix.
    wchar_t label[16];
    std::swprintf(label, 16, L"%d%ls", int(place), OrdinalSuffix(place));
    if (gMenuFont) {
        SetHudTextScale(s / 10.0f);
        HudText(320.0f, 0.0f, colour, label, TEXT_CENTRE);
        SetHudTextScale(1.0f);
    }

    const PLAYER_SLOT* named = Slot(player ? kPlayerSlot : std::clamp(place - 1, 0, 2));
    if (!named || !gMenuFont) return;
    wchar_t name[PLAYER_NAME_SIZE + 1] = {};
    // The cast keeps characters above 127 from turning negative when widened. The array has one
    // element more than the loop can fill, so the name stays terminated.
    for (int32_t k = 0; k < PLAYER_NAME_SIZE && named->playerName[k]; ++k)
        name[k] = wchar_t(static_cast<unsigned char>(named->playerName[k]));
    SetHudTextScale(s / 32.0f);
    // Sits below the place, which is 2s high, with a gap of s / 8: y is 68 at the final size.
    HudText(320.0f, 2.0f * s + s / 8.0f, colour, name, TEXT_CENTRE);
    SetHudTextScale(1.0f);
}

int32_t GetPodiumAnimatedCarCount()
{
    int32_t count = 0;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const PLAYER_SLOT* p = Slot(slot);
        if (p && slot >= 3 - gPodium.carsPlaced && !p->body->body.asleep) ++count;
    }
    return count;
}

void TestPodium()
{
    bool drawn = false, any = false;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        if (!p->body) continue;
        any = true;
        const int32_t slot = p->index;
        if (slot < 0 || slot > kPlayerSlot || p->car.carInfoIndex != PodiumCar(slot))
            throw std::runtime_error("Podium car order differs from cup results");
        const VECTOR3 pos = p->body->body.pos;
        if (slot >= 3 - gPodium.carsPlaced) {
            const float spotY = kPodiumSpots[slot].y;
            // For spots at y -1000 this allows -1500 to 1000, room for the hops above the stage.
            if (pos.y < spotY - 500.0f || pos.y > spotY + 2000.0f)
                throw std::runtime_error("Podium car escaped its stage vertically");
        }
        const bool rendered = p->car.inView != 0;
        // One car in view is enough, as a close camera need not show them all.
        drawn = drawn || rendered;
        std::printf("PODIUM car %ld pos %.1f %.1f %.1f rendered %ld\n", long(slot), double(pos.x), double(pos.y),
                    double(pos.z), long(rendered ? 1 : 0));
    }
    std::fflush(stdout);
    if (!any || !drawn || gWorldPolyCount <= 0) throw std::runtime_error("Podium cars or instance collision missing");
}

void RequirePodiumCeremony() {}

void StartScriptPodium()
{
    gPodiumInfo = PODIUM_INFO{};
    gPodiumInfo.cupFinished = 1;
    gPodiumInfo.playerPlace = 1;
    // Uses cars 0, 1 and 2, or the last installed one where there are fewer: two installed cars
    // give 0, 1 and 1.
    for (int32_t k = 0; k < 3; ++k) gPodiumInfo.cars[k] = std::min(k, std::max(gCarCount - 1, 0));
    gPodiumInfo.playerCar = std::min(3, std::max(gCarCount - 1, 0));
    gChampionship.cup = 1;
    gChampionshipPlacing = 1;
    gPodiumPending = true;
    // Comes last because it reads gPodiumInfo to choose and count the cars.
    LoadPodiumAssets();
}
