// The bomb (weapon 3, object type 20): a burning fuse stuck to a car. It is
// lit the moment the pickup is given and has no model while it burns: the
// carrier's aerial shortens and smokes at its tip and the car darkens. A car
// that touches the carrier takes it over (the first in list order; the old
// carrier cannot take it back for 3 s). When the fuse is out the carrier glows
// for a second (the bomb glow, objects/car_auras.h), then the bomb explodes:
// a fireball sphere of stock model 41 swelling from 80 toward 512 units with
// 64 flames, an orange light, a scorch in the world's corner colours, a camera
// shake by distance, a kick from the collision polygons under the carrier, the
// blast warp (objects/world_warps.h) and smoke from the wreck. After 2.5 s the
// object is gone.
//
//   state      carrier's bombPhase  onFrame / onDraw                 timer
//   fuse       0                    UpdateBombFuse / none            10 -> below 0
//   glow       1                    UpdateBombFuse / none            1 -> 0
//   exploding  1                    UpdateBombBlast / DrawBombBlast  0 -> 2.5 (the age)
//
// A bomb's state is told by its draw handler alone: onDraw == DrawBombBlast
// means exploding. Replays and online play rely on that, so the handlers stay
// these plain named functions.
//
// The init record is {carrier, instant}: instant 1 (a trap pickup) skips the
// fuse and the glow and explodes in the first frame. A car that already
// carries a bomb refuses a second lit one.
//
// All bombs of a race share the sphere model and write its polygons and
// texture co-ordinates in place.
//
// The carrier's kick (its lever and the airborne tumble) draws from
// ks::gGameplayRandom; flames, sphere spins, smoke vertices and the light's
// flicker from ks::gPresentationRandom. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/world_warps.h"
#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;
struct PLAYER_SLOT;
struct WORLD_MESH;

constexpr int32_t OBJECT_TYPE_BOMB = 20;
constexpr int32_t BOMB_STOCK_MODEL = 41;
constexpr int32_t BOMB_FLAME_COUNT = 64;
constexpr int32_t BOMB_SMOKE_VERTICES = 8;
constexpr float BOMB_FUSE = 10.0f;
constexpr float BOMB_GLOW_TIME = 1.0f;
constexpr float BOMB_BLAST_TIME = 2.5f;
constexpr float BOMB_WARP_TIME = 0.5f;
constexpr float BOMB_PASS_COOLDOWN = 3.0f;
constexpr float BOMB_SHAKE_REACH = 2048.0f;
constexpr float BOMB_SCORCH_REACH = 256.0f;
constexpr float BOMB_KICK_REACH = 128.0f;
constexpr int16_t BOMB_FLAME_PAGE = 87;

struct BOMB_FLAME {
    VECTOR3 position;
    VECTOR3 velocity;
    float age;                // negative until the flame starts
    float size;               // sprite half size
    float life;               // the age after which it is no longer drawn
};

// One vertex of the sphere: its texture swirl.
struct BOMB_SPIN {
    float angle;
    float speed;
    float u, v;               // where the swirl is now
};

// The private data of a type-20 object; the blast warp reads its head.
struct BOMB {
    BOMB_BLAST_WARP blast;    // timer, radius, saved aerial, centre, warp box
    BOMB_FLAME flames[BOMB_FLAME_COUNT];
    int32_t smokeVertices[BOMB_SMOKE_VERTICES];   // of the carrier's body model; -1 none
    float smokeTimer;
    int32_t spinCount;
    BOMB_SPIN* spins;         // spinCount entries after the record, one per sphere vertex
};
static_assert(offsetof(BOMB, blast) == 0, "the blast warp reads the head of the bomb's data");

// Row 20's init. Refuses a second lit bomb, a missing carrier, no model slot or no memory.
int InitBomb(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// onFrame while the fuse burns and while the car glows; the explosion starts here.
void UpdateBombFuse(WORLD_OBJECT* object);
// onFrame once exploding; destroys the object at 2.5 s.
void UpdateBombBlast(WORLD_OBJECT* object);
// onMove, every physics step: follows the carrier and passes on contact.
void MoveBombWithCarrier(WORLD_OBJECT* object);
// onDraw once exploding: flames, and for the first half second the sphere and its ground glow.
void DrawBombBlast(WORLD_OBJECT* object);

// The fireball's radius at an age of the explosion: from 80 swelling toward
// 512, as the blast's own steps swell it (what a replayed or replicated
// explosion takes from its age).
float BombBlastRadiusAt(float age);
// The shake a camera at that distance from the explosion gets: max(0, 1 - d / 2048).
float BombCameraShake(float distance);
// A corner colour (0xAARRGGBB) scorched at that distance from the centre:
// whole dark colour within 128, half way at 192, unchanged from 256.
uint32_t ScorchColour(uint32_t colour, float distance);
// The scorch on every world mesh near the centre.
void ScorchWorld(VECTOR3 centre);
// The animation frame 0..16 and its texture rectangle of a flame at that share of its life.
int32_t BombFlameFrame(float age, float life);
