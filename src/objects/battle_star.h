// The Battle Tag star (object type 51): the one star of a match, carried by
// one car at a time. The carrier's holding time runs down while it has the
// star; the first car whose time reaches zero finishes. Another car that comes
// within 384 units of the carrier with a clear line of sight takes it; both
// then keep clear of a further hand-over for 3 s (CAR::starTimer).
//
// The object is a glowing shell drawn round the carrier's car body: a copy of
// the body model 2 units larger, with animated texture co-ordinates on the
// effect page and a green light; for the first second after a hand-over a
// lightning bolt joins the previous carrier to the new one. Every hand-over
// destroys the old object and makes a new one (GiveBattleStar, declared with
// the object services), so at most one exists: gBattleStarObject.
//
// Vertex phases and the bolt's sparks draw from the presentation stream.
// Main thread only.
#pragma once
#include <cstdint>

#include "level/models.h"
#include "objects/car_shell.h"
#include "objects/world_object.h"

constexpr float BATTLE_STAR_REACH = 384.0f;          // a car this near (squared 147456) takes the star
constexpr float BATTLE_STAR_PROTECTION = 3.0f;       // seconds neither side of a hand-over can take it
constexpr float BATTLE_STAR_BOLT_SECONDS = 1.0f;
constexpr float BATTLE_STAR_BOLT_RANGE = 512.0f;

// The private block, allocated by the init (the table's size is 0) and freed
// with the object: this header, then the shell's arrays (objects/car_shell.h).
struct BATTLE_STAR_DATA {
    float age;                 // seconds since the hand-over
    int32_t boltOn;            // 1 while the bolt is drawn this frame
    VECTOR3 boltStart;         // on the previous carrier's car
    VECTOR3 boltEnd;           // on the new carrier's shell
    PLAYER_SLOT* previous;     // null when none
    CAR_SHELL shell;
};

// The block's size for a body model of that many polygons and vertices.
size_t BattleStarBlockSize(int32_t polyCount, int32_t vertexCount);

// The init of row 51. The record: {new carrier, slot index of the previous
// carrier or -1}. 0 when the block cannot be allocated or no carrier is given.
int InitCarriedStar(WORLD_OBJECT* star, const OBJECT_INIT_RECORD* record);
// Its onFrame: the animation, the holding time, the finish, the bolt and the
// hand-over. A carrier whose slot has emptied takes the star with it: the
// object is destroyed (gBattleStarObject becomes null).
void UpdateCarriedStar(WORLD_OBJECT* star);
// Its onDraw: the shell on the carrier's body, then the bolt.
void DrawCarriedStar(WORLD_OBJECT* star);
