// The star (object type 50): a spinning, glowing star placed by the level's
// object file. One type serves four rules, chosen by the game mode:
//   Battle Tag   the level's stars are candidates for the one star of the
//                match; touching it hands the battle star to the car;
//   Stunt Arena  every star is collected once for good (a local single-view
//                race) or by every player separately (split-screen, online
//                and replayed races: the race session keeps the per-player
//                record);
//   Practice     one hidden practice star per level (first parameter not 0);
//   Single Race, 30 cars, Multiplayer, Championship, with pickups on: a rare
//                pickup that gives the "global" weapon.
// The race load decides which stars take part (PlaceStarAtHome, after the
// level's objects exist); the others stay inactive for the whole race.
// Main thread only.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

enum STAR_STATE : int32_t {
    STAR_WAITING = 0,    // on the track, lit and collectable
    STAR_FLYING = 1,     // collected: flies off, grows and fades for 1 s, then is destroyed
    STAR_INACTIVE = 2,   // created but not placed by the race load: neither drawn nor touchable
};

struct STAR_DATA {
    int32_t state;         // STAR_STATE
    int32_t index;         // the star's number among the level's stars (object-list order)
    float flyTimer;        // seconds since collection
    VECTOR3 home;          // where the star waits
    VECTOR3 flyVelocity;   // units per second while flying off
};
static_assert(sizeof(STAR_DATA) == 36);

constexpr int32_t STAR_STOCK_MODEL = 62;
constexpr float STAR_TOUCH_HALF_SIZE = 30.0f;   // the touch box: position +/- 30 on every axis
constexpr float STAR_FLY_SECONDS = 1.0f;

// Star objects created in the current race; the race load sets it to 0
// before the level's objects are created, every star init adds 1.
extern int32_t gStarCount;

// The init of row 50: 1 created, 0 refused (Time Trial; Practice for an
// ordinary star, or for the practice star of a championship level whose star
// was found before; the pickup modes for a practice star or with pickups
// off). A missing star model is a fatal asset error "Can't load star model!".
int InitStarPickup(WORLD_OBJECT* star, const OBJECT_INIT_RECORD* record);
// The star's onFrame (declared with the object services): spin, light, and
// the first qualifying car of gPlayerList whose box touches it collects it.
// The star's onDraw, once per view.
void DrawStarPickup(WORLD_OBJECT* star);

// The star's private data; null for an object of another type.
STAR_DATA* GetStarData(WORLD_OBJECT* object);
