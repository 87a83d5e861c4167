/*
 * Runs the bodies of the planetary system through three stages: an init that allocates the private
 * block, a frame step, and a draw. InitPlanet fills the block from the level record, and for the
 * sun SetUpSun adds the light, flares, stars and visibility mask. PlanetFrame cannot move a body
 * until FindCentre has linked it to its centre, so bodies may be created in any order. FindCentre
 * also copies the sun's mask to each planet, which DrawPlanet tests against the camera's mask.
 * DrawSun uses the flare angles and colours that PlanetFrame last stepped, and has ProjectSunStars
 * refill the star vertices for each view it draws.
 */
#include "objects/planets.h"

#include <cmath>
#include <cstdlib>

#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "render/primitives.h"
#include "scene/dynamic_lights.h"
#include "scene/light_snapshots.h"
#include "scene/model_draw.h"
#include "scene/sphere_tree.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_callbacks.h"

EFFECT_SPRITE gSunSprite = {};

namespace {

constexpr int32_t kPlanetType = 2;
constexpr int32_t kLastPlanetId = 10;
constexpr int32_t kFirstPlanetModel = 2;
constexpr float kOrbitRateScale = 1.0f / 32768.0f;
constexpr float kSpinRateScale = 1.0f / 4096.0f;
constexpr float kOrbitTilt = 0.1f;                 // turns about the look axis
constexpr uint32_t kRenderEnvCamera = 0x1, kRenderMirrored = 0x20;
constexpr float kStarDepthValue = 0.99999f;
constexpr float kStarTurnMs = 100000.0f;           // wall time of one turn of the star field
const char* const kSunPicture = "D:\\levels\\track_02\\sun.bmp";

// PLANET is the first member of SUN, so this view of the block works for the sun as well. The
// reverse does not hold: SunOf needs a body id of PLANET_SUN_ID, because a planet's block is
// allocated at the smaller size.
PLANET* PlanetOf(WORLD_OBJECT* o) { return static_cast<PLANET*>(o->data); }
SUN* SunOf(WORLD_OBJECT* o) { return static_cast<SUN*>(o->data); }

float Looks() { return ks::gPresentationRandom.Unit(); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Flicker() { return ks::gPresentationRandom.Next() % 5 - 2; }

// The channels are not masked, so each must already lie in 0..255; the clamps in PlanetFrame see
// to that. Red 96, green 96, blue 64 gives 0x606040.
uint32_t FlareColour(const SUN_FLARE& f)
{
    return uint32_t(f.red) << 16 | uint32_t(f.green) << 8 | uint32_t(f.blue);
}

void SetUpSun(WORLD_OBJECT* object, SUN* sun)
{
    const VECTOR3 at = object->body.pos;
    // The light is optional: with no free slot the sun is still set up and drawn, it just lights
    // nothing. The derived fields are computed after position, reach, kind and colour have been
    // filled in.
    if (LIGHT* light = AllocLightSlot()) {
        light->position = at;
        light->reach = SUN_LIGHT_REACH;
        light->kind = LIGHT_OMNI_FACING;
        light->red = light->green = light->blue = 256;
        ComputeLightDerivedFields(light);
        light->flags = LIGHT_MODELS;
        object->lights[0] = light;
    }
    gSunSprite = EFFECT_SPRITE{1750.0f, 1750.0f, 0.0f, 0.0f, 1.0f, 1.0f, SUN_TEXTURE_PAGE, 0xFFFFFF};
    LoadTexturePage(kSunPicture, SUN_TEXTURE_PAGE);
    for (SUN_FLARE& f : sun->flares) {
        f.angle = Looks();
        // The rate falls in -0.0005..0.0005 turns per tick, so flares drift either way. Colours
        // start at 0, and the first step in PlanetFrame lifts them straight to their lower bounds.
        f.rate = 0.001f * Looks() - 0.0005f;
        f.red = f.green = f.blue = 0;
        f.colour = 0;
    }
    for (SUN_STAR& s : sun->stars) {
        // phi spans a quarter turn either side of the horizon and theta a whole turn, so the
        // offset is a unit vector times the star distance. Both zero gives (0, 0, 6144). Even
        // steps in phi crowd the stars towards the two poles.
        const float phi = (0.5f * Looks() - 0.25f) * kTwoPi;
        const float theta = -kTwoPi * Looks();
        s.offset = VECTOR3{std::sin(theta) * std::cos(phi), std::sin(phi), std::cos(theta) * std::cos(phi)} *
                   SUN_STAR_DISTANCE;
        uint32_t colour = 0;
        // Each of the three low bytes gets 128..255, so no star is dim; the top byte stays 0.
        for (int byte = 0; byte < 3; ++byte) colour |= uint32_t((ks::gPresentationRandom.Next() & 127) + 128) << (8 * byte);
        s.colour = colour;
    }
    const float box[6] = {at.x - SUN_BOX_HALF_SIZE, at.x + SUN_BOX_HALF_SIZE, at.y - SUN_BOX_HALF_SIZE,
                          at.y + SUN_BOX_HALF_SIZE, at.z - SUN_BOX_HALF_SIZE, at.z + SUN_BOX_HALF_SIZE};
    // Taken once, which is enough because PlanetFrame does not move the sun.
    sun->sunVisiboxMask = GetVisiboxMask(box);
}

// The first body of the list with the centre's id; then the sun's mask and,
// for a body that is not the sun, the orbit through its present place.
bool FindCentre(WORLD_OBJECT* object, PLANET* planet)
{
    WORLD_OBJECT* centre = nullptr;
    // A body that names itself as centre finds a body with its own id here, so it gets a link too
    // and PlanetFrame goes on to spin it.
    for (WORLD_OBJECT* o = gObjectList; o && !centre; o = o->next)
        if (o->type == kPlanetType && o->data && PlanetOf(o)->bodyId == planet->centreId) centre = o;
    // Nothing has been changed yet, so PlanetFrame can simply try again next frame.
    if (!centre) return false;
    object->linkedObject = centre;
    // Without a sun on the list the mask stays 0, which hides nothing in DrawPlanet.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (o->type == kPlanetType && o->data && PlanetOf(o)->bodyId == PLANET_SUN_ID)
            planet->visiboxMask = SunOf(o)->sunVisiboxMask;
    if (planet->bodyId != PLANET_SUN_ID) {
        const VECTOR3 from = centre->body.pos, to = object->body.pos;
        // The radius is the distance at the moment of linking, and the look row points at the
        // body, so offset and frame together give back its present place. The tilt turns about
        // that same axis: it leans the orbit without shifting the starting point.
        planet->orbitOffset = {0.0f, 0.0f, VectorLength(to - from)};
        BuildLookMatrix(&from, &to, &planet->orbitFrame);
        TurnMatrix(&planet->orbitFrame, TurnsRotationZ(kOrbitTilt));
    }
    return true;
}

} // namespace

int InitPlanet(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    const int32_t id = ObjectRecordParam(record, 0);
    const bool isSun = id == PLANET_SUN_ID;
    if (!isSun && (id < 0 || id > kLastPlanetId)) return 0;
    // The zeroed block matters: the mask must read 0 until FindCentre fills it.
    object->data = std::calloc(1, isSun ? sizeof(SUN) : sizeof(PLANET));
    if (!object->data) return 0;
    object->renderFlags &= ~(kRenderEnvCamera | kRenderMirrored);

    PLANET* planet = PlanetOf(object);
    planet->bodyId = id;
    planet->centreId = ObjectRecordParam(record, 1);
    // The sign of the orbit rate is dropped, so all bodies circle the same way, while the spin
    // rate keeps its sign. A record value of 16 gives 16 / 32768 turns per tick, one circle in
    // 2048 ticks.
    planet->orbitRate = float(std::abs(ObjectRecordParam(record, 2))) * kOrbitRateScale;
    planet->spinRate = float(ObjectRecordParam(record, 3)) * kSpinRateScale;
    planet->orbitFrame = gIdentityMatrix;
    object->onFrame = PlanetFrame;
    SetObjectNoCollision(object);

    if (!isSun) {
        planet->visiboxMask = 0;
        object->onDraw = DrawPlanet;
        return TakeObjectStockModel(object, kFirstPlanetModel + id) >= 0;
    }
    object->onDraw = DrawSun;
    SetUpSun(object, SunOf(object));
    return 1;
}

void PlanetFrame(WORLD_OBJECT* object)
{
    PLANET* planet = PlanetOf(object);
    // The link doubles as the "centre found" mark, so the list is searched again each frame until
    // it succeeds.
    if (!object->linkedObject && !FindCentre(object, planet)) return;
    const bool isSun = planet->bodyId == PLANET_SUN_ID;

    // The orbit comes before the drawn test, so a body out of sight still keeps its place. The
    // position is rebuilt from the centre's current one, which lets a body follow a centre that
    // itself moves.
    if (!isSun && planet->bodyId != planet->centreId) {
        TurnMatrix(&planet->orbitFrame, TurnsRotationX(PerTickStep(planet->orbitRate)));
        // Many small turns would let rounding skew the frame and change the orbit radius with it.
        ReorthonormaliseMatrix(&planet->orbitFrame);
        object->body.pos = object->linkedObject->body.pos + LocalToWorld(planet->orbitFrame, planet->orbitOffset);
    }
    if (!IsObjectDrawn(object)) return;
    TurnMatrix(&object->body.matrix, TurnsRotationY(PerTickStep(planet->spinRate)));
    ReorthonormaliseMatrix(&object->body.matrix);
    if (!isSun) return;
    for (SUN_FLARE& f : SunOf(object)->flares) {
        f.angle += PerTickStep(f.rate);
        // Each channel walks at random by up to 2 per call, whatever the frame time, and is held
        // in its range: 127 + 2 gives 129, clamped to 128. Blue's lower range keeps the flares
        // warm in tone.
        f.red = Clamp(f.red + Flicker(), 96, 128);
        f.green = Clamp(f.green + Flicker(), 96, 128);
        f.blue = Clamp(f.blue + Flicker(), 64, 96);
        f.colour = FlareColour(f);
    }
}

void DrawPlanet(WORLD_OBJECT* object)
{
    static const bool cpuLights = std::getenv("KESTRUNE_CPU_OBJECT_LIGHTS") != nullptr;
    static const bool validateMesh = std::getenv("KESTRUNE_VALIDATE_PROP_MESH") != nullptr;
    // The snapshot belongs to one draw. Clearing it before the early returns and again after
    // drawing keeps one object's lights from reaching another.
    gLightSnapshot.reset();
    if (object->model < 0) return;
    MODEL* model = &gObjectModels[object->model].model;
    uint16_t flags = validateMesh ? 0 : MODEL_DRAW_STATIC_MESH;
    const float r = model->radius;
    VECTOR3 at = object->body.pos;
    const float box[6] = {at.x - r, at.x + r, at.y - r, at.y + r, at.z - r, at.z + r};
    // One shared bit is enough to hide the planet.
    if (PlanetOf(object)->visiboxMask & gCameraVisiboxMask) return;
    float depth = 0.0f;
    const int32_t seen = TestSphereInView(&at, &depth, r);
    if (seen == 0) return;
    if (seen == 2) flags |= 0x0008;
    // Compares the nearest point of the bounding sphere with the near plane: depth 100 and radius
    // 60 put that point at 40.
    if (depth - r < gNearPlane) flags |= 0x1000;
    object->renderFlags |= OBJECT_RENDER_DRAWN;

    MATRIX3 m = object->body.matrix;
    if (CollectLightsForBox(&at, box, r) > 0) {
        flags |= MODEL_DRAW_LIT;
        // Vertex lighting on the CPU is the fallback, used when the environment variable asks for
        // it or no snapshot can be prepared.
        if (cpuLights || !PrepareLightSnapshot(object, m, at, flags)) LightModelVertices(model, &at, &m);
    }
    // The callbacks get local copies of matrix, position and flags, so changes to those affect
    // this draw and not the object's body.
    RunWorldRenderCallbacks(model, &m, &at, &flags);
    DrawModelInstance(model, &m, &at, flags);
    gLightSnapshot.reset();
}

int32_t ProjectSunStars(SUN* sun, const VECTOR3& position)
{
    const float turn = float(gWallTimeMs) / kStarTurnMs;
    // The extra turn goes into a copy used for the star offsets, while the sun's centre goes
    // through the plain view matrix. The field thus revolves about the sun instead of swinging the
    // sun across the view. At 25000 ms the turn is 0.25.
    MATRIX3 c = gViewMatrix;
    TurnMatrix(&c, TurnsRotationY(turn));
    const MATRIX3& v = gViewMatrix;
    const VECTOR3 centre = {position.x * v.m[0][0] + position.y * v.m[1][0] + position.z * v.m[2][0] + gViewTranslation.x,
                            position.x * v.m[0][1] + position.y * v.m[1][1] + position.z * v.m[2][1] + gViewTranslation.y,
                            position.x * v.m[0][2] + position.y * v.m[1][2] + position.z * v.m[2][2] + gViewTranslation.z};
    int32_t count = 0;
    for (const SUN_STAR& star : sun->stars) {
        const VECTOR3 p = centre + LocalToWorld(c, star.offset);
        // Written as a negated range test so that a depth that is not a number is skipped as well.
        if (!(p.z >= gNearPlane && p.z < gFarPlane)) continue;
        // The count advances for accepted stars alone, which packs them at the front of the array
        // for a single draw.
        DrawVertex& out = sun->starVertices[count++];
        out = DrawVertex{};
        out.x = p.x / p.z + gScreenCentre.x;
        out.y = p.y / p.z + gScreenCentre.y;
        // All stars share one depth just short of 1, while their fog still follows the real
        // distance.
        out.z = kStarDepthValue;
        out.w = 1.0f;
        out.colour = star.colour;
        out.fog = FogWordForDepth(p.z);
    }
    return count;
}

void DrawSun(WORLD_OBJECT* object)
{
    SUN* sun = SunOf(object);
    VECTOR3 at = object->body.pos;
    float depth = 0.0f;
    // The test uses the radius of the star field, not of the flares, so stars still show when the
    // sun itself is outside the view.
    if ((sun->sunVisiboxMask & gCameraVisiboxMask) || TestSphereInView(&at, &depth, SUN_STAR_DISTANCE) == 0) return;
    object->renderFlags |= OBJECT_RENDER_DRAWN;
    for (const SUN_FLARE& f : sun->flares) {
        gSunSprite.colour = f.colour;
        const MATRIX3 turn = TurnsRotationZ(f.angle);
        AddOrientedSprite(&at, &turn, &gSunSprite, EFFECT_ADDITIVE, 0.0f);
    }
    const int32_t count = ProjectSunStars(sun, at);
    if (count == 0) return;
    // Fog is on for the points because the vertices carry fog words. Both switches are put back
    // after the draw for whatever is drawn next.
    gDrawState.fogEnable = 1;
    gDrawState.alphaTest = 0;
    SelectTexturePage(-1);
    DrawPrimitives(sun->starVertices, PRIM_POINTS, uint32_t(count), nullptr);
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 1;
}
