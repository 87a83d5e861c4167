// The menu-script steps of a running split race: SPLIT_SETUP starts one from
// a fixture session, SPLIT_CHECK checks its players, cameras and controls.
// The steps whose parts are not in this build still say so.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/battle_bot_controller.h"
#include "ai/bot_debug.h"
#include "frontend/frontend_services.h"
#include "frontend/menu_checks.h"
#include "frontend/screen_fade.h"
#include "frontend/player_settings_values.h"
#include "level/level_queries.h"
#include "physics/car_controls.h"
#include "physics/car_setup.h"
#include "physics/collision_grid.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "frontend/menu/menu_controller.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "objects/world_object.h"
#include "objects/battle_star.h"
#include "race/race_clock.h"
#include "objects/objects_services.h"
#include "objects/object_types.h"
#include "platform/maths.h"
#include "platform/frame_clock.h"
#include "platform/not_in_build.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/race_frame.h"
#include "race/race_hud.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/rocket_view.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_results.h"
#include "race/split_screen.h"
#include "vehicle/car_info.h"

namespace {

// Throws, so the code after a check may rely on what was checked. Callers that changed game state
// for a test have to put it back before calling this.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// What SPLIT_SETUP gave each player, for later checks.
struct REMEMBERED_PLAYER {
    // snprintf cuts the name to 15 characters and a terminator, and CheckLobby compares it with
    // the full name, so fixture names must fit.
    char name[16];
    int32_t car;
};
REMEMBERED_PLAYER sRemembered[SPLIT_MAX_PLAYERS] = {};

int32_t Players() { return std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); }

// The step reads as players, mode code, then an optional bot count and level folder.
// SPLIT_SETUP:2:1 gives two players, a championship and the default 2 bots. With fewer than two
// numbers nothing is started and no error is raised.
void SetUpSplitRace(const std::string& action) {
    int players = 0, code = 0, bots = 2;
    char folder[128] = {};
    const int fields = std::sscanf(action.c_str(), "SPLIT_SETUP:%d:%d:%d:%127s", &players, &code, &bots, folder);
    if (fields < 2) return;
    if (fields < 3) bots = 2;
    InitSplitMenuPages();
    TakeOverSplitScreen(SPLIT_ENGINE_START);
    BeginSplitSession();
    // At least two players are set up, even if the step asks for one.
    const int32_t count = std::clamp(players, 2, SPLIT_MAX_PLAYERS);
    gSplitJoinOpen = 1;
    for (int32_t k = 0; k < count; ++k) {
        AssignSplitPlayerSlot(uint64_t(k));
        gSplitConnected[k] = 1;
        // Each player gets the car with their own index, so the cars differ and CheckLobby can
        // tell whether two were swapped.
        SplitPlayerCar(k) = k;
        gSplitPlayers[k].state = SPLIT_STATE_READY;
        std::snprintf(sRemembered[k].name, sizeof sRemembered[k].name, "%s", SplitPlayerName(k));
        sRemembered[k].car = k;
    }
    // Codes 1 and 4 are both championships; 4 then switches to cup 5 after its own tests. A code
    // outside 1 to 4 gives a single race.
    gSplitGameMode = code == 1 || code == 4 ? GAME_MODE_CHAMPIONSHIP
                     : code == 2            ? GAME_MODE_BATTLE_TAG
                     : code == 3            ? GAME_MODE_STUNT_ARENA
                                            : GAME_MODE_SINGLE_RACE;
    gSplitCup = 1;
    gSplitCupRound = 0;
    gSplitBotCount = bots;
    gSplitTimeLimit = 30;
    if (code == 4) {
        RunCustomCupTests();
        gSplitCup = 5;
    }
    gMenuRaceOptions.track = gSplitGameMode == GAME_MODE_BATTLE_TAG    ? 16
                             : gSplitGameMode == GAME_MODE_STUNT_ARENA ? 15
                                                                       : 0;
    // A named folder replaces the default track of the mode. In a championship SetupSplitRace
    // takes the level from the cup round instead.
    if (fields >= 4) {
        const int32_t level = FindLevelIndex(folder);
        if (level < 0) Fail("Split test track missing");
        gMenuRaceOptions.track = level;
    }
    // Totals left from an earlier fixture would otherwise count in AwardWins and in the cup
    // standings.
    std::fill(std::begin(gSplitPoints), std::end(gSplitPoints), 0);
    StartSplitRace();
}

bool RaceRunning() { return gSplitRaceActive && gRaceLoaded; }

// Compares the loaded race with the session, then tries out the cameras, the controls and the
// standings switch on the live race. What the camera and control tests borrow is given back before
// the step ends.
void CheckSplitRace() {
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitCup == 5) CheckCustomCupRound(gSplitCupRound);
    const int32_t players = Players();
    if (!RaceRunning() || gRaceSetup.humanCount != players) Fail("Split local player count mismatch");
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP) {
        const CUP_ROUND& round = gCups[std::clamp(gSplitCup, 1, 5)].rounds[std::clamp(gSplitCupRound, 0, 9)];
        // With bots on, a cup grid must hold 8 cars however many of them are human; with bots off
        // it holds just the players.
        const int32_t entries = gSplitBotCount != 0 ? 8 : players;
        if (gRaceSetup.laps != round.laps || gRaceSetup.mirror != round.mirror ||
            gRaceSetup.reverse != round.reverse || gRaceSetup.entryCount != entries)
            Fail("Split championship did not apply cup rules and bot toggle");
    }
    if (gSplitGameMode == GAME_MODE_BATTLE_TAG && gRaceSetup.entryCount > gRaceSetup.humanCount) {
        // The first CPU entry's car: the cars are created in entry order.
        const int32_t entries = std::clamp(gRaceSetup.entryCount, 0, GRID_ENTRY_MAX);
        // With two humans first becomes 2, and two steps along gPlayerList from its head then
        // reach the first bot.
        int32_t first = 0;
        while (first < entries && gRaceSetup.entries[first].kind != GRID_KIND_CPU) ++first;
        const PLAYER_SLOT* bot = gPlayerList;
        for (int32_t k = 0; bot && k < first; ++k) bot = bot->next;
        if (first == entries || !bot || !IsBattleBot(*bot) || FormatBotDebugLine(bot->index).empty())
            Fail("Split Battle Tag bots were not initialized");
    }

    // The spare camera shows that the views hold their slots: if a view's slot were free, the
    // allocator could hand out that same camera. It must be released before each Fail below, or
    // the slot would stay taken.
    CAMERA* spare = AllocCamera(2);
    if (!spare) Fail("Split camera allocation exhausted unexpectedly");
    for (int32_t i = 0; i < players; ++i) {
        CAMERA* view = gSplitViewCameras[i];
        const PLAYER_SLOT* car = gSplitPlayerCars[i];
        if (!view || !view->inUse || view == spare || !car || view->target != car->body) {
            spare->inUse = 0;
            Fail("Split player camera was reused or followed the wrong object");
        }
        for (int32_t j = 0; j < i; ++j)
            if (gSplitViewCameras[j] == view) {
                spare->inUse = 0;
                Fail("Split players share a camera slot");
            }
    }
    if (IsRocketCameraAvailable()) {
        spare->inUse = 0;
        Fail("Split screen enabled the weapon inset camera");
    }
    // Sets the spare up behind player 0's car and then takes its target away, so that the update
    // is run once without anything to follow. There is no result to compare; the update just has
    // to get through it.
    SetFollowCamera(spare, gSplitPlayerCars[0]->body, FOLLOW_ROW_ROCKET);
    spare->target = nullptr;
    if (spare->update) spare->update(spare);
    spare->inUse = 0;

    for (int32_t i = 0; i < players; ++i) {
        PLAYER_SLOT* slot = gSplitPlayerCars[i];
        if (slot->type != PLAYER_LOCAL || !gSplitViewCameras[i] || GetSplitPlayerIndex(slot) != i)
            Fail("Split player/camera/controller assignment mismatch");
        if (i > 0 && gSplitViewCameras[i] == gSplitViewCameras[0]) Fail("Split cameras are shared");
    }

    // Each car reads its own player's input record.
    LocalInputState savedInputs[4];
    std::memcpy(savedInputs, gLocalInputs, sizeof savedInputs);
    CONTROL_INPUT savedControls[SPLIT_MAX_PLAYERS];
    for (int32_t i = 0; i < players; ++i) savedControls[i] = gSplitPlayerCars[i]->controls;
    const int32_t savedYaw = gPlayerSettings.yaw_feedback_steering;
    // Switched off so that this setting cannot affect the controls read below; the player's value
    // is put back afterwards.
    gPlayerSettings.yaw_feedback_steering = 0;
    for (int32_t k = 0; k < 4; ++k) {
        gLocalInputs[k] = LocalInputState{0, {}, {}, {}, 0, -1, -1, 0.0f, 1};
        // Every record gets a different value, 40, 80, 120 and 160, so that reading the wrong
        // player's record shows up as a wrong throttle.
        gLocalInputs[k].actions[7] = uint8_t(40 * (k + 1));
    }
    bool independent = true;
    for (int32_t i = 0; i < players; ++i) {
        ReadLocalControls(gSplitPlayerCars[i]);
        // Integer division cuts towards zero: player 0 expects -(40 * 127) / 255 = -5080 / 255 =
        // -19, and player 1 expects -10160 / 255 = -39.
        if (gSplitPlayerCars[i]->controls.throttle != -(40 * (i + 1) * 127) / 255) independent = false;
    }
    // Controls, inputs and the setting are restored before the verdict, so a failed test does not
    // leave made-up input behind. This is why the loop above collects its result in a flag.
    for (int32_t i = 0; i < players; ++i) gSplitPlayerCars[i]->controls = savedControls[i];
    std::memcpy(gLocalInputs, savedInputs, sizeof savedInputs);
    gPlayerSettings.yaw_feedback_steering = savedYaw;
    if (!independent) Fail("Split physics input is shared between players");

    const int32_t standings = gStandingsListOn;
    ToggleRaceHud();
    // Two things are required: the toggle changed nothing, and the list was off to begin with.
    if (gStandingsListOn != standings || gStandingsListOn) Fail("Split standings must stay hidden");
    std::printf("PASS split: %d local players, independent cameras, standings disabled\n", int(players));
}

// Needs a session with rating 0. Every entry on the grid is checked, bots included, and then the
// car selection itself.
void CheckSplitRating() {
    if (!RaceRunning() || gSplitCarRating != 0) Fail("Split rating option was not applied");
    for (int32_t k = 0; k < gRaceSetup.entryCount; ++k)
        if (!IsSplitCarAllowed(gRaceSetup.entries[k].car)) Fail("Split player or bot bypassed the car rating");
    for (int32_t i = 0; i < Players(); ++i) {
        int32_t car = SplitPlayerCar(i);
        for (int32_t k = 0; k < gCarCount; ++k) {
            // The steps alternate between forwards and backwards, so that both directions of the
            // search are tried from an allowed car.
            car = NextSplitAllowedCar(car, k % 2 == 0 ? +1 : -1);
            if (!IsSplitCarAllowed(car)) Fail("Split car selection escaped rating");
        }
    }
}

// Two players side by side on open ground, facing the same way, with a long
// time limit.
void FieldCars() {
    if (!RaceRunning() || Players() != 2) Fail("Field fixture needs two players");
    gSplitTimeLimit = 300;
    for (int32_t k = 0; k < 2; ++k) {
        PLAYER_SLOT* slot = gSplitPlayerCars[k];
        if (!slot || !slot->body) Fail("Field fixture needs two players");
        // The cars stand at z 27500 and 27700, 200 units apart. Each looks at x = 0 on its own z,
        // which makes their headings parallel.
        const float z = 27500.0f + 200.0f * float(k);
        const VECTOR3 at{12000.0f, 0.0f, z};
        const VECTOR3 towards{0.0f, 0.0f, z};
        MATRIX3 orientation{};
        BuildLookMatrix(&at, &towards, &orientation);
        PlaceCar(&slot->car, &at, &orientation);
        // PlaceCar is followed by clearing both velocities, so the cars start from rest whatever
        // they were doing before.
        slot->body->body.vel = VECTOR3{0.0f, 0.0f, 0.0f};
        slot->body->body.angVel = VECTOR3{0.0f, 0.0f, 0.0f};
        // Must come after PlaceCar, so that the car is filed under the cell of its new position.
        LinkObjectToCell(slot->body);
    }
}

// The number counts from 0 and must belong to a player who has a car; anything else fails the step
// instead of being ignored.
void ResetPlayer(const std::string& action) {
    int player = -1;
    if (std::sscanf(action.c_str(), "SPLIT_RESET:%d", &player) != 1 || player < 0 || player >= Players() ||
        !gSplitPlayerCars[player])
        Fail("Invalid reset player");
    BeginCarRespawn(gSplitPlayerCars[player]);
}

// Finishes the players still racing from the last to player 1, so that
// player 1 takes the best remaining place; with `cpuFirst` every CPU car
// finishes first, ahead of them.
void FinishRace(bool cpuFirst) {
    if (!RaceRunning()) Fail("Split race not running");
    const int32_t players = Players();
    // Bot times start at 50 s, for example 50200 ms for entry 2, and so lie below the 61 s given
    // to the first human. Bots that have already finished keep their time.
    if (cpuFirst)
        for (int32_t k = players; k < gRaceSetup.entryCount && k < PLAYER_SLOT_COUNT; ++k)
            if (gPlayerSlots[k].type != PLAYER_NONE && gPlayerSlots[k].finishTimeMs == 0)
                PlayerFinished(&gPlayerSlots[k], uint32_t(50000 + 100 * k));
    // With two players, index 1 gets (2 - 1 + 60) * 1000 = 61000 ms and index 0 gets 62000 ms. The
    // highest index thus finishes ahead of the other players, and CheckLobby expects the session
    // win there.
    for (int32_t l = players - 1; l >= 0; --l) {
        PLAYER_SLOT* slot = gSplitPlayerCars[l];
        if (slot && slot->finishTimeMs == 0) PlayerFinished(slot, uint32_t((players - l + 60) * 1000));
    }
}

// Every finished car has left play: it passes through the others.
void CheckGhosts() {
    if (gSplitRaceOver && gSession.paused) Fail("Split results froze the race");
    for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->finishTimeMs != 0 && (p->car.controlState != 2 || !p->body || p->body->body.bodyCollide != 0))
            Fail("Finished racer or bot can still collide");
}

// The cars drive on behind the results.
struct COAST_MARK {
    uint32_t clockMs;
    VECTOR3 positions[SPLIT_MAX_PLAYERS];
};
COAST_MARK sCoast = {};

// Works in two steps: SPLIT_COAST_BEGIN stores the clock and positions in sCoast, and a later step
// compares them with the live race. Frames have to run in between, or the clock test fails.
void CheckCoasting(bool begin) {
    if (!RaceRunning() || !gSplitRaceOver || gSession.paused) Fail("Split results are not running");
    if (begin) {
        sCoast.clockMs = gRaceClockMs;
        for (int32_t i = 0; i < Players(); ++i)
            sCoast.positions[i] = gSplitPlayerCars[i] && gSplitPlayerCars[i]->body ? gSplitPlayerCars[i]->body->body.pos
                                                                                   : VECTOR3{};
        return;
    }
    if (gRaceClockMs == sCoast.clockMs) Fail("Results stopped physics");
    for (int32_t i = 0; i < Players(); ++i) {
        const PLAYER_SLOT* slot = gSplitPlayerCars[i];
        if (!slot || !slot->body) continue;
        const VECTOR3& p = slot->body->body.pos;
        const VECTOR3& q = sCoast.positions[i];
        // A change on one axis is enough. The comparison is exact, because a car that is not being
        // simulated keeps precisely the same numbers.
        if (p.x == q.x && p.y == q.y && p.z == q.z) Fail("Finished local car stopped moving");
    }
}

// Expects player index 1 in first place and index 0 in second, which fits StuntPlay, where index 1
// takes every star and index 0 just one. The menu must be closed, since EndSplitRace shows the
// stunt results without a page.
void CheckStuntResults() {
    const bool ranked = RaceRunning() && gSplitGameMode == GAME_MODE_STUNT_ARENA && gSplitRaceOver &&
                        !gMenu.currentPage && Players() >= 2 && gSplitPlayerCars[0] && gSplitPlayerCars[1] &&
                        gSplitPlayerCars[1]->finishPlace == 0 && gSplitPlayerCars[0]->finishPlace == 1 &&
                        gSplitPlayers[1].wins == 1;
    if (!ranked) Fail("Stunt ranking does not match collected stars");
}

// The Battle Tag star between split players and a bot: the last player
// collects it, the bot steals it, the player steals it back, and the
// player's star time running out finishes the round for them.
void BattlePlay() {
    WORLD_OBJECT* star = FindActiveStar();
    PLAYER_SLOT* bot = nullptr;
    for (PLAYER_SLOT* p = gPlayerList; p && !bot; p = p->next)
        if (p->type == PLAYER_CPU && p->body) bot = p;
    PLAYER_SLOT* holder = Players() >= 1 ? gSplitPlayerCars[Players() - 1] : nullptr;
    // The holder is the last player rather than the first, so that a pickup tied to player 0 would
    // be noticed.
    if (!star || gSplitGameMode != GAME_MODE_BATTLE_TAG || gSplitBotCount == 0 || !bot || !holder || !holder->body)
        Fail("Split Battle Tag fixture needs an active star and a bot");

    // Only the holder's car touches the star.
    std::vector<BOUND_BOX> boxes;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        boxes.push_back(p->car.carBox);
        if (p == holder) continue;
        // Moved 100000 units away, the other cars' boxes cannot overlap the star, while the star's
        // box is made equal to the holder's to force a touch.
        p->car.carBox.xmin += 100000.0f;
        p->car.carBox.xmax += 100000.0f;
    }
    const BOUND_BOX starBox = star->body.shape.worldBox;
    star->body.shape.worldBox = holder->car.carBox;
    UpdateStarPickup(star);
    // The pickup may have used the star up, so its box is put back only if it is still the active
    // one.
    if (FindActiveStar() == star) star->body.shape.worldBox = starBox;
    // The boxes go back in the order they were saved, so gPlayerList must not change between the
    // two loops.
    size_t k = 0;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->car.carBox = boxes[k++];
    if (!gBattleStarObject || gBattleStarObject->owner != holder)
        Fail("Second/third split player could not collect the battle star");

    // Hand-overs between the two alone, the bot one unit beside the holder.
    auto protectAllBut = [&](float holderTime) {
        // Gives every car a long starTimer first, then sets the two that matter: the bot gets 0
        // and the holder the time passed in. The order counts, as the first loop covers both of
        // them too.
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) p->car.starTimer = 100.0f;
        holder->car.starTimer = holderTime;
        bot->car.starTimer = 0.0f;
    };
    const VECTOR3 botAt = bot->body->body.pos;
    bot->body->body.pos = holder->body->body.pos + VECTOR3{1.0f, 0.0f, 0.0f};
    protectAllBut(0.0f);
    UpdateCarriedStar(gBattleStarObject);
    const bool stolen = gBattleStarObject && gBattleStarObject->owner == bot;
    // Set again before the second hand-over, so that a timer started by the first one cannot hold
    // up the steal back.
    protectAllBut(0.0f);
    if (stolen) UpdateCarriedStar(gBattleStarObject);
    const bool back = gBattleStarObject && gBattleStarObject->owner == holder;
    // The bot returns to its place before either result is judged, so a failure does not leave it
    // beside the holder.
    bot->body->body.pos = botAt;
    if (!stolen) Fail("Split bot could not steal the star from a local player");
    if (!back) Fail("Split local player could not steal the star from a bot");

    // The last millisecond of the holder's star time.
    protectAllBut(BATTLE_STAR_PROTECTION);
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p != holder) p->car.starTimer = 0.0f;
    // One millisecond left and a frame of one millisecond bring the star time to exactly 0 in a
    // single update. The real frame time is restored before the check.
    holder->battleTimeLeftMs = 1;
    const uint32_t frameMs = gFrameMs;
    gFrameMs = 1;
    UpdateCarriedStar(gBattleStarObject);
    gFrameMs = frameMs;
    if (holder->finishTimeMs == 0) Fail("Split star timer did not finish the round");
    std::printf("PASS split Battle Tag: local star collection, bot steals, local steals, timer victory\n");
}

// Battle Tag: when the last human still racing finishes, the bots are
// finished for them in the order of their star time left.
void BattleLastHuman() {
    // Needs exactly two players, with index 1 already finished in first place and index 0 still
    // racing against at least one bot.
    PLAYER_SLOT* one = Players() == 2 ? gSplitPlayerCars[0] : nullptr;
    PLAYER_SLOT* two = Players() == 2 ? gSplitPlayerCars[1] : nullptr;
    if (!RaceRunning() || gSplitRaceOver || !one || !two || gSplitBotCount == 0 || two->finishTimeMs == 0 ||
        two->finishPlace != 0 || one->finishTimeMs != 0)
        Fail("Battle ended while the last human could still compete with bots");
    // With no star time left, this player belongs ahead of the bots when the remaining rows are
    // compared by time left.
    one->battleTimeLeftMs = 0;
    PlayerFinished(one, gRaceTimeMs != 0 ? gRaceTimeMs : 1u);
    const int32_t entries = std::clamp(gRaceSetup.entryCount, 0, PLAYER_SLOT_COUNT);
    for (int32_t k = 0; k < entries; ++k)
        if (gPlayerSlots[k].finishTimeMs == 0 || !gFinishTable[k].player || gFinishTable[k].timeMs == 0)
            Fail("Battle auto-finish omitted a participant");
    // Row 0 is the winner and is left out. From row 1 on the time left must not fall: 0, 8000,
    // 12000 passes, while 0, 12000, 8000 fails.
    for (int32_t k = 1; k + 1 < entries; ++k)
        if (gFinishTable[k].player->battleTimeLeftMs > gFinishTable[k + 1].player->battleTimeLeftMs)
            Fail("Battle auto-finish changed the live timer order");
}

// Battle Tag once the last player has finished: the humans still racing
// finish now and the bots after them by their star time, the bot with the
// most left last, at the race time.
void BattleComplete() {
    const PLAYER_SLOT* last = Players() >= 1 ? gSplitPlayerCars[Players() - 1] : nullptr;
    if (!RaceRunning() || gSplitRaceOver || !last || last->finishTimeMs == 0)
        Fail("Battle ended before the remaining players finished");
    const int32_t entries = std::clamp(gRaceSetup.entryCount, 0, PLAYER_SLOT_COUNT);
    const uint32_t now = gRaceTimeMs != 0 ? gRaceTimeMs : 1u;
    int32_t firstCpu = -1;
    for (int32_t k = 0; k < entries; ++k) {
        PLAYER_SLOT& slot = gPlayerSlots[k];
        if (slot.type == PLAYER_CPU) {
            // Earlier entries get more time: with four entries, bots 2 and 3 get 20000 and 10000
            // ms. The first bot therefore has the most left and must come last, at place entries -
            // 1.
            slot.battleTimeLeftMs = uint32_t(entries - k) * 10000u;
            if (firstCpu < 0) firstCpu = k;
        } else if (slot.finishTimeMs == 0) {
            // 5000 ms is less than any bot's share, the smallest of which is 10000, so the humans
            // still racing rank ahead of the bots.
            slot.battleTimeLeftMs = 5000u;
        }
    }
    // The finish time is tested again for each player, because finishing one may already have
    // finished others.
    for (int32_t k = 0; k < entries; ++k)
        if (gPlayerSlots[k].type == PLAYER_LOCAL && gPlayerSlots[k].finishTimeMs == 0) PlayerFinished(&gPlayerSlots[k], now);
    if (firstCpu < 0 || gPlayerSlots[firstCpu].finishPlace != entries - 1 || gPlayerSlots[firstCpu].finishTimeMs != now)
        Fail("Last Battle Tag participant did not finish at the current time");
    for (int32_t k = 0; k < entries; ++k) {
        if (!gFinishTable[k].player || gFinishTable[k].timeMs == 0) Fail("Battle results omitted a player or bot");
        // Each row is compared with the rows above it, so one car listed twice fails even when the
        // number of rows is right.
        for (int32_t j = 0; j < k; ++j)
            if (gFinishTable[j].player == gFinishTable[k].player) Fail("Battle results duplicated a bot");
    }
}

// Player 2 takes every star alone; each player's stars and their fades are
// their own, and the saved star record never changes.
void StuntPlay() {
    PLAYER_SLOT* one = Players() >= 2 ? gSplitPlayerCars[0] : nullptr;
    PLAYER_SLOT* two = Players() >= 2 ? gSplitPlayerCars[1] : nullptr;
    // Needs at least two stars, so that one player can have them all while the other has some but
    // not all, and a grid without bots.
    if (!IsPerPlayerStarMode() || gLevelStarCount < 2 || gRaceSetup.entryCount != gRaceSetup.humanCount ||
        gSession.paused || !one || !two || !one->body || !two->body)
        Fail("Stunt arena session was not initialized");
    const STAR_PROGRESS saved = gStarProgress;
    VECTOR3 velocity{};
    // -1 is the answer for a star this player has not collected; from 0 to 1 it is the progress of
    // the fade.
    if (GetStarCollectInfo(one, 0, &velocity) != -1.0f) Fail("Uncollected star already fading");

    const uint32_t raceTime = gRaceTimeMs;
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o->type != OBJECT_TYPE_STAR) continue;
        const BOUND_BOX keptOne = one->car.carBox, keptStar = o->body.shape.worldBox;
        // Player 0's box is moved out of reach and the star's box laid over player 1's, so each
        // update can credit player 1 alone. Both boxes are put back before the next star.
        one->car.carBox.xmin += 100000.0f;
        one->car.carBox.xmax += 100000.0f;
        o->body.shape.worldBox = two->car.carBox;
        UpdateStarPickup(o);
        one->car.carBox = keptOne;
        o->body.shape.worldBox = keptStar;
    }
    // The last star finishes player 1, but the race has to go on because player 0 has no finish
    // time yet.
    if (two->finishTimeMs == 0 || one->finishTimeMs != 0 || gSplitRaceOver)
        Fail("Collecting every star must finish only that player");
    const float start = GetStarCollectInfo(two, 0, &velocity);
    if (start != 0.0f || velocity.y != -64.0f || GetStarCollectInfo(one, 0, nullptr) != -1.0f)
        Fail("Star fade is not independent for each viewport");
    // The fade follows the race clock, so the clock is moved by hand: 500 ms after the pickup
    // gives 0.5 and 1000 ms gives 1.0. It is set back before the results are judged.
    gRaceTimeMs = raceTime + 500;
    const float half = GetStarCollectInfo(two, 0, nullptr);
    gRaceTimeMs = raceTime + 1000;
    const float whole = GetStarCollectInfo(two, 0, nullptr);
    gRaceTimeMs = raceTime;
    if (half != 0.5f) Fail("Star fade lost its one-second animation");
    if (whole != 1.0f) Fail("Star fade did not finish after one second");

    // Collected twice on purpose: the count must still be 1.
    CollectStarForPlayer(one, 0);
    CollectStarForPlayer(one, 0);
    // The byte comparison with the copy taken at the start shows that stars won in the arena do
    // not reach the saved progress.
    if (GetPlayerStarCount(one) != 1 || GetPlayerStarCount(two) != gLevelStarCount ||
        std::memcmp(&saved, &gStarProgress, sizeof saved) != 0)
        Fail("Star collection is not independent or modified saved progress");
    if (two->body->body.bodyCollide != 0 || two->car.controlState != 2) Fail("Completed stunt player is not a ghost");
}

void CheckHudPreview(const std::string& action) {
    int layout = 0;
    if (std::sscanf(action.c_str(), "SPLIT_CHECK_HUD_PREVIEW:%d", &layout) != 1) return;
    // The preview needs three things together: the race paused, the cursor on the HUD row, and the
    // setting equal to the layout in the step.
    if (!gSession.paused || !IsHudValueRow() || gPlayerSettings.split_screen_hud_layout != layout)
        Fail("Split pause HUD layout preview is not active");
}

// A player's respawn blacks out their own view only: the shared fade stays done.
void CheckLocalFade() {
    if (gScreenFadeMode != SCREEN_FADE_IN_DONE) Fail("Split reset changed the shared screen fade");
}

// Confirming the results before they have stood 3 s does nothing.
void CheckResultsDelay() {
    if (!RaceRunning() || !gSplitRaceOver) Fail("Results delay requires a finished race");
    const float timer = gSplitResultsTimer, frameDt = gRaceFrameDt;
    const int32_t action = gLocalInputs[0].menuAction, request = gRaceEndRequest;
    gSplitResultsTimer = 0.0f;
    // A frame time of 0 keeps the timer from moving during Process, so the confirm is judged at
    // exactly 0 seconds.
    gRaceFrameDt = 0.0f;
    gLocalInputs[0].menuAction = MENU_CONFIRM;
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP || IsSplitResultsOverlayVisible()) gSplitEngine.Process();
    // A confirm that got through would show as a new end request, as the standings opening, or as
    // the results counting as unlocked.
    const bool early = gRaceEndRequest != request || gStandingsShown || IsSplitResultsUnlocked();
    // Tests both sides of the limit: 2.99 must still be locked and 3.0 itself already unlocked.
    gSplitResultsTimer = 2.99f;
    const bool lockedBefore = !IsSplitResultsUnlocked();
    gSplitResultsTimer = 3.0f;
    const bool unlockedAt = IsSplitResultsUnlocked();
    // Timer, frame time and input go back before the first Fail, so the verdicts below leave the
    // running results as they were.
    gSplitResultsTimer = timer;
    gRaceFrameDt = frameDt;
    gLocalInputs[0].menuAction = action;
    if (early) Fail("Early confirm skipped split results");
    if (!lockedBefore) Fail("Results unlocked before three seconds");
    if (!unlockedAt) Fail("Results did not unlock after three seconds");
}

void CheckCupTable() {
    if (!IsSplitChampionshipRaceOver() || gChampionship.raceEndState != CUP_RESULTS_COUNTING || gMenu.currentPage ||
        gChampionship.nextAction != CUP_NEXT_ROUND)
        Fail("Split championship table was replaced by a retry/results menu");
    const int32_t entries = std::clamp(gRaceSetup.entryCount, 0, CUP_ENTRANTS);
    for (int32_t k = 0; k < entries; ++k) {
        const CHAMP_STANDING& row = gChampionship.standings[k];
        // FillChampionshipStandings and AwardPoints together make this sum hold. It holds during
        // the count as well, as long as each point taken from pending is added to points.
        if (row.slot < 0 || row.slot >= 30 || row.points + row.pending != gSplitPoints[row.slot])
            Fail("Split animated championship points mismatch");
    }
}

void CheckPodium() {
    if (!gPodiumPending || !gSplitSetupActive || !gPodiumInfo.cupFinished)
        Fail("Split championship podium did not start");
}

// Run after the podium: the session must still be active with its race ended. The last player
// needs exactly one win, so a cup that credited every round would fail here.
void CheckLobby() {
    const int32_t last = Players() - 1;
    if (!gSplitSetupActive || gSplitRaceActive || gMenu.currentPage != &gSplitGameModePage || last < 0 ||
        gSplitPlayers[last].wins != 1)
        Fail("Split game mode menu did not retain session wins");
    for (int32_t i = 0; i < Players(); ++i)
        if (std::strcmp(SplitPlayerName(i), sRemembered[i].name) != 0 || SplitPlayerCar(i) != sRemembered[i].car)
            Fail("Split podium changed player names or selected cars");
    std::printf("PASS split: returned to game mode selection with wins, names and cars retained\n");
}

} // namespace

// Steps with arguments are matched by their prefix and the rest by the whole text. Any
// SPLIT_COAST_ step other than SPLIT_COAST_BEGIN compares instead of storing. SPLIT_STUNT_TIMEOUT
// just moves the elapsed time to the limit, so the race ends on the next StepSplitStuntLimit. A
// step that matches nothing throws NotInBuild.
void RunSplitRaceTestStep(const std::string& action) {
    if (action.rfind("SPLIT_SETUP:", 0) == 0) SetUpSplitRace(action);
    else if (action == "SPLIT_CHECK") CheckSplitRace();
    else if (action == "SPLIT_CHECK_RATING") CheckSplitRating();
    else if (action == "SPLIT_FIELD_CARS") FieldCars();
    else if (action.rfind("SPLIT_RESET:", 0) == 0) ResetPlayer(action);
    else if (action == "SPLIT_STUNT_TIMEOUT") gStuntElapsed = float(gSplitTimeLimit);
    else if (action == "SPLIT_FINISH") FinishRace(false);
    else if (action == "SPLIT_FINISH_LAST") FinishRace(true);
    else if (action == "SPLIT_CHECK_GHOSTS") CheckGhosts();
    else if (action.rfind("SPLIT_COAST_", 0) == 0) CheckCoasting(action == "SPLIT_COAST_BEGIN");
    else if (action == "SPLIT_STUNT_RESULTS") CheckStuntResults();
    else if (action == "SPLIT_STUNT_PLAY") StuntPlay();
    else if (action == "SPLIT_BATTLE_PLAY") BattlePlay();
    else if (action == "SPLIT_BATTLE_LAST_HUMAN") BattleLastHuman();
    else if (action == "SPLIT_BATTLE_COMPLETE") BattleComplete();
    else if (action.rfind("SPLIT_CHECK_HUD_PREVIEW:", 0) == 0) CheckHudPreview(action);
    else if (action == "SPLIT_CHECK_LOCAL_FADE") CheckLocalFade();
    else if (action == "SPLIT_CHECK_RESULTS_DELAY") CheckResultsDelay();
    else if (action == "SPLIT_CHECK_CUP_TABLE") CheckCupTable();
    else if (action == "SPLIT_CHECK_PODIUM") CheckPodium();
    else if (action == "SPLIT_CHECK_LOBBY") CheckLobby();
    else throw ks::NotInBuild("the race session");
}
