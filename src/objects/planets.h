// The planetary system (object type 2): planets that spin and circle other
// bodies on tilted orbits, and a sun drawn as four flickering flares inside a
// slowly turning field of stars, which lights the level's models.
//
// Every body is one object; its level record gives p0 the body id (0..10 a
// planet drawn with stock model p0 + 2, 11 the sun), p1 the id of the body it
// circles (its own id: it does not circle), p2 the orbit rate (|p2| / 32768
// turns per tick) and p3 the spin rate (p3 / 4096 turns per tick). A body
// waits until its centre is on the object list; from then on it circles every
// frame and spins only while drawn. Flares and stars are looks only: they
// draw from the presentation stream.
#pragma once
#include <cstdint>

#include "objects/world_object.h"
#include "render/draw_list.h"
#include "scene/effect_polys.h"

constexpr int32_t PLANET_SUN_ID = 11;
constexpr int32_t SUN_FLARE_COUNT = 4;
constexpr int32_t SUN_STAR_COUNT = 2048;
constexpr int32_t SUN_TEXTURE_PAGE = 100;
constexpr float SUN_STAR_DISTANCE = 6144.0f;
constexpr float SUN_BOX_HALF_SIZE = 3072.0f;
constexpr float SUN_LIGHT_REACH = 12000.0f;

struct PLANET {
    int32_t bodyId;
    int32_t centreId;
    float orbitRate;          // turns per tick
    float spinRate;           // turns per tick
    VECTOR3 orbitOffset;      // (0, 0, orbit radius) in the orbit frame
    MATRIX3 orbitFrame;       // its look row points from the centre to the body
    uint64_t visiboxMask;     // the sun's, once the centre is found; 0 until then
};
static_assert(sizeof(PLANET) == 72);

struct SUN_FLARE {
    int32_t red, green, blue; // 96..128, 96..128, 64..96
    uint32_t colour;          // red << 16 | green << 8 | blue
    float angle;              // turns
    float rate;               // turns per tick
};

struct SUN_STAR {
    VECTOR3 offset;           // from the sun
    uint32_t colour;
};

struct SUN {
    PLANET body;
    SUN_FLARE flares[SUN_FLARE_COUNT];
    SUN_STAR stars[SUN_STAR_COUNT];
    DrawVertex starVertices[SUN_STAR_COUNT];   // the visible stars of the current view
    uint64_t sunVisiboxMask;  // cube boxes meeting the cube of half size 3072 around the sun
};

// Shared by the flares (page 100, 1750 x 1750); each takes its colour before it is queued.
extern EFFECT_SPRITE gSunSprite;

// Row 2's init; 0 when the private block cannot be had, the body id is
// neither a planet nor the sun, or the planet's model cannot be had.
int InitPlanet(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// onFrame of every body: finds the centre, circles, spins while drawn; the
// sun's flares drift and flicker.
void PlanetFrame(WORLD_OBJECT* object);
// onDraw of a planet: hidden with the sun's visibility boxes, else lit and
// drawn straight through the model drawer.
void DrawPlanet(WORLD_OBJECT* object);
// onDraw of the sun: the four flares and the star field as one batch of points.
void DrawSun(WORLD_OBJECT* object);
// The star field of the current view into the sun's starVertices, turned by
// one turn per 100 s of wall time; returns the number of visible stars.
int32_t ProjectSunStars(SUN* sun, const VECTOR3& position);
