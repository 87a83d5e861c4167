// Per-player Stunt Arena stars of a split race; a viewed replay answers from
// the star collections of the frame it shows.
#include "race/split_stars.h"

#include <algorithm>

#include "audio/sound_events.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "online/online_scoring.h"
#include "online/online_state.h"
#include "physics/player_slots.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "replay/replay_services.h"
#include "replay/replay_stars.h"

std::vector<uint8_t> gStarTaken[4];
std::vector<STAR_PICKUP> gStarPickups[4];
int32_t gSplitStars[4] = {};
int32_t gLevelStarCount = 0;
// Measured in the unit of gSplitTimeLimit: once it reaches that limit, CollectStarForPlayer takes
// no more stars.
float gStuntElapsed = 0.0f;

namespace {

constexpr int32_t kStarSound = 26;

// Holds a stray count within 0 to SPLIT_MAX_PLAYERS, so loops up to it don't run past the
// per-player arrays.
int32_t Players() { return std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS); }

// The split player driving the car, -1 for any other car.
int32_t PlayerOf(const PLAYER_SLOT* car) {
    if (!car) return -1;
    for (int32_t i = 0; i < Players(); ++i)
        if (gSplitPlayerCars[i] == car) return i;
    return -1;
}

// A viewed replay plays the mode of the race it recorded, kept in the saved
// race setup (the session itself runs in the replay mode).
bool IsStuntArenaReplay() { return gReplayViewing && gSavedRaceSetup.gameMode == GAME_MODE_STUNT_ARENA; }

// The bounds are tested before the byte is read, so the -1 from PlayerOf or a star outside the
// loaded level counts as not taken.
bool Taken(int32_t player, int32_t star) {
    return player >= 0 && player < SPLIT_MAX_PLAYERS && star >= 0 &&
           size_t(star) < gStarTaken[player].size() && gStarTaken[player][size_t(star)] != 0;
}

} // namespace

void ResetSplitStars() {
    gLevelStarCount = gStarCount;
    const size_t count = size_t(std::max(gLevelStarCount, 0));
    for (int32_t i = 0; i < SPLIT_MAX_PLAYERS; ++i) {
        gStarTaken[i].assign(count, 0);
        gStarPickups[i].assign(count, STAR_PICKUP{});
        gSplitStars[i] = 0;
    }
}

bool IsPerPlayerStarMode() {
    return IsStuntArenaReplay() || IsOnlineStuntArenaRace() || (gSplitRaceActive && gSplitGameMode == GAME_MODE_STUNT_ARENA);
}

void CollectStarForPlayer(PLAYER_SLOT* car, int32_t star) {
    // Tested first, because IsPerPlayerStarMode is also true online, where the local arrays don't
    // record the pickup.
    if (IsOnlineStuntArenaRace()) return CollectOnlineStuntStar(car, star);   // the host keeps every player's stars
    if (!IsPerPlayerStarMode() || !car || car->type != PLAYER_LOCAL || car->finishTimeMs != 0 ||
        gCountdownMs != 0 || gSession.paused || gStuntElapsed >= float(gSplitTimeLimit))
        return;
    const int32_t p = PlayerOf(car);
    // Taken keeps a repeated touch from counting twice, so gSplitStars stays equal to the number
    // of set bytes for that player.
    if (p < 0 || star < 0 || size_t(star) >= gStarTaken[p].size() || Taken(p, star)) return;
    gStarTaken[p][size_t(star)] = 1;
    ++gSplitStars[p];
    const VECTOR3 v = car->body ? car->body->body.vel : VECTOR3{0.0f, 0.0f, 0.0f};
    gStarPickups[p][size_t(star)] = STAR_PICKUP{gRaceTimeMs, VECTOR3{v.x * 0.5f, -64.0f, v.z * 0.5f}};
    if (car->body) {
        const VECTOR3& at = car->body->body.pos;
        PlaySound3D(kStarSound, 0, at.x, at.y, at.z, nullptr, 22050, 127);
    }
    // Each pickup adds exactly one, so equality catches the last star. A clock of 0 is passed on
    // as 1, because a finishTimeMs of 0 means still racing in the checks here.
    if (gSplitStars[p] == gLevelStarCount) PlayerFinished(car, gRaceTimeMs != 0 ? gRaceTimeMs : 1u);
}

// In a split race, returns the seconds since this car took the star, or -1 when it has not. Online
// a taken star gives a fixed 1 and leaves velocity unwritten.
float GetStarCollectInfo(const PLAYER_SLOT* car, int32_t star, VECTOR3* velocity) {
    if (IsStuntArenaReplay()) {
        for (int32_t slot = 0; slot < PLAYER_SLOT_COUNT; ++slot)
            if (car == &gPlayerSlots[slot]) return FindReplayStarCollection(slot, star, velocity);
        return -1.0f;
    }
    // Online the host's star sets say only whether the player has the star.
    if (IsOnlineStuntArenaRace()) return HasOnlineStuntStar(car, star) ? 1.0f : -1.0f;
    if (!IsPerPlayerStarMode() || !car || car->type != PLAYER_LOCAL) return -1.0f;
    const int32_t p = PlayerOf(car);
    if (!Taken(p, star)) return -1.0f;
    const STAR_PICKUP& pickup = gStarPickups[p][size_t(star)];
    if (velocity) *velocity = pickup.velocity;
    // Both times widen to signed 64 bits before the subtraction, so it cannot wrap. A star taken
    // at 12000 ms and read at 12500 ms gives 0.5.
    return float(int64_t(gRaceTimeMs) - int64_t(pickup.timeMs)) / 1000.0f;
}

int32_t GetPlayerStarCount(const PLAYER_SLOT* car) {
    if (IsOnlineStuntArenaRace()) return GetOnlineStuntStarCount(car);
    if (!gSplitRaceActive) return gSplitStars[0];
    const int32_t p = PlayerOf(car);
    return gSplitStars[p < 0 ? 0 : p];
}

// One plus the number of players ahead: more stars, or as many stars and an earlier finish when
// both have finished. Counts 5, 5, 3 with finishes at 42000 and 40000 for the first two give
// places 2, 1, 3; while those two still race, both are place 1.
int32_t GetStuntPlace(const PLAYER_SLOT* car) {
    if (IsOnlineStuntArenaRace()) return GetOnlineStuntPosition(car);
    const int32_t me = PlayerOf(car);
    const int32_t mine = GetPlayerStarCount(car);
    int32_t place = 1;
    for (int32_t i = 0; i < Players(); ++i) {
        if (i == me) continue;
        const PLAYER_SLOT* other = gSplitPlayerCars[i];
        const int32_t theirs = gSplitStars[i];
        if (theirs > mine) ++place;
        else if (theirs == mine && other && car && other->finishTimeMs != 0 && car->finishTimeMs != 0 &&
                 other->finishTimeMs < car->finishTimeMs)
            ++place;
    }
    return place;
}
