// The ball: a heavy, shiny ball dropped behind the car that rolls for 30 s.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/sound_events.h"
#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/rigid_body.h"
#include "physics/segment_queries.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/mirror_regions.h"
#include "scene/model_draw.h"
#include "scene/shadows.h"
#include "scene/sphere_tree.h"
#include "scene/view_state.h"

namespace {

constexpr int32_t kRollSound = 1;
constexpr int32_t kHitSound = 2;
constexpr uint32_t kRenderEnvCamera = 0x1;
constexpr float kLifetime = 30.0f;
constexpr float kSmall = 4.0f;
constexpr float kFull = 64.0f;
constexpr float kImpactSoundSpeed = 500.0f;
constexpr int16_t kEnvPage = 82;
constexpr int16_t kShadowPage = 85;
constexpr uint32_t kPolyColour = 0x00C0C0C0;

BALL& Data(WORLD_OBJECT* o) { return *static_cast<BALL*>(o->data); }

// The mean of the half extents of the car body's own box.
float MeanHalfExtent(const RIGID_BODY& car)
{
    const BOUND_BOX& b = car.shape.modelBox;
    // An inverted box holds nothing and counts as zero size.
    if (b.xmin > b.xmax || b.ymin > b.ymax || b.zmin > b.zmax) return 0.0f;
    // Three full extents over 6 give the mean half extent: 60, 40 and 120 give about 36.7.
    return ((b.xmax - b.xmin) + (b.ymax - b.ymin) + (b.zmax - b.zmin)) / 6.0f;
}

// The radius is kept in the ball's own sphere and in the current and previous world spheres. All
// are set together so that they agree on the size; the world arrays may still be null.
void SetSphereRadius(WORLD_OBJECT* ball, float radius)
{
    HULL_SET& s = ball->body.shape;
    Data(ball).sphere.radius = radius;
    if (s.worldSpheres) s.worldSpheres[0].radius = radius;
    if (s.prevWorldSpheres) s.prevWorldSpheres[0].radius = radius;
}

// Environment co-ordinates of every vertex from its normal, the layer's colour
// packed into the vertex, and the polygons on the still environment page.
void MapBallModel(MODEL* m)
{
    const MATRIX3& e = gEnvMatrix;
    for (int32_t i = 0; i < m->vertexCount; ++i) {
        MODEL_VERTEX& v = m->vertices[i];
        // The offsets centre the mapping: a normal with no part along the matrix's first two
        // columns lands at (0.5, 0.6). gEnvMatrix must already be set for this ball.
        v.envU = v.normal[0] * e.m[0][0] + v.normal[1] * e.m[1][0] + v.normal[2] * e.m[2][0] + 0.5f;
        v.envV = v.normal[0] * e.m[0][1] + v.normal[1] * e.m[1][1] + v.normal[2] * e.m[2][1] + 0.6f;
        v.colour = gEnvColour;
    }
    for (int32_t i = 0; i < m->polyCount; ++i) {
        MODEL_POLY& p = m->polys[i];
        p.texture = kEnvPage;
        for (int k = 0; k < 4; ++k) {
            // A polygon may lack a corner; its texture co-ordinates are then left alone, though
            // its colour is still written.
            if (p.v[k]) {
                p.uv[k][0] = p.v[k]->envU;
                p.uv[k][1] = p.v[k]->envV;
            }
            m->colours[i][k] = kPolyColour;
        }
    }
}

} // namespace

// Grows from 4 to 64 in the first half second (34 at 0.25 s), holds, then shrinks back to 4 over
// the last second. Both slopes meet 64 exactly, so the size does not jump.
float BallRadiusAt(float age)
{
    if (age < 0.5f) return kSmall + 120.0f * age;
    if (age > kLifetime - 1.0f) return kSmall + 60.0f * (kLifetime - age);
    return kFull;
}

int InitBall(WORLD_OBJECT* ball, const OBJECT_INIT_RECORD* record)
{
    PLAYER_SLOT* player = record ? record->player : nullptr;
    // The ball needs a thrower with a body, since its place and velocity come from that car.
    if (!player || !player->body) return 0;
    ball->renderFlags &= ~kRenderEnvCamera;
    ball->onFrame = UpdateBall;
    ball->onMove = IntegrateObject;
    ball->onPostCollision = UpdateBodyPhysics;
    ball->onDraw = DrawBall;
    ball->onSpare = EmptyCallback;
    ResetObjectNetSamples(ball);
    ball->model = AcquireObjectModel(BALL_MODEL, false, 0);
    if (ball->model == -1) return 0;
    ball->owner = player;
    BALL& d = Data(ball);
    d.age = 0.0f;
    d.radius = kSmall;
    d.sphere = HULL_SPHERE{0.0f, 0.0f, 0.0f, kFull};

    const RIGID_BODY& car = player->body->body;
    const VECTOR3 look = MatrixRow(car.matrix, 2);
    RIGID_BODY& b = ball->body;
    // Behind the car by one and a half times its mean half extent plus the full ball radius: a
    // mean of 40 puts it 124 units back.
    b.pos = b.prevPos = car.pos + look * (-1.5f * MeanHalfExtent(car) - 64.0f);
    float f = 1.0f;
    // Checks the path from the car's centre to the drop point, first against the world and, if
    // that is clear, against objects. Otherwise the ball could start beyond a wall.
    RayCastWorld(&car.pos, &b.pos, &f, nullptr);
    bool blocked = f < 1.0f;
    if (!blocked) blocked = SweepAgainstObjects(&car.pos, &b.pos, &f, player->body) == 0;
    // With the way blocked, the ball starts 75 units above the car instead; negative y is up.
    if (blocked) b.pos = b.prevPos = car.pos + VECTOR3{0.0f, -75.0f, 0.0f};

    PlayCarSoundEvent(kRollSound, 1, ball, &ball->loopSound, 22050, 0);
    PlayCarSoundEvent(kHitSound, 0, ball, nullptr, 22050, 127);
    // The full sphere places the shape and gives it its bounds; it then starts as a marble.
    if (!SetThrownBody(ball, THROWN_BODY{3.0f, 0.1f, 1.0f}, &d.sphere)) return 0;
    // Thrown backward relative to the car: at 2000 forward, the ball still moves forward at 1488.
    b.vel = car.vel - look * 512.0f;
    SetSphereRadius(ball, kSmall);
    return 1;
}

// Age drives everything here: it sets the radius, which goes to the collision spheres before the
// sounds are updated and the lifetime is tested.
void UpdateBall(WORLD_OBJECT* ball)
{
    BALL& d = Data(ball);
    RIGID_BODY& b = ball->body;
    d.age += gFrameDt;
    d.radius = BallRadiusAt(d.age);
    SetSphereRadius(ball, d.radius);

    if (ball->loopSound) {
        // Speed sets loudness and pitch: at 100 the volume is 50/127 and the frequency 5400. Full
        // volume is reached at 254.
        const int32_t s = RoundHalfEven(VectorLength(b.vel));
        if (SoundInstance* inst = GetSoundInstance(ball->loopSound))
            inst->volume = std::min(1.0f, float(s >> 1) / 127.0f);
        SetSoundFrequency(ball->loopSound, 5000 + 4 * s);
        UpdateSoundInstanceMix(ball->loopSound);
    }
    // Clearing the impact after playing stops one hit from sounding again next frame. A strength
    // of 600 plays at volume 60, and 1000 or more at 100.
    if (b.impactStrength > kImpactSoundSpeed) {
        PlayCarSoundEvent(kHitSound, 0, ball, nullptr, 22050, std::min(100, int32_t(b.impactStrength) / 10));
        b.impactFlag = 0;
        b.impactStrength = 0.0f;
    }
    // Comes last because the steps above still use the ball and its data.
    if (d.age >= kLifetime) DestroyObject(ball);
}

void DrawBall(WORLD_OBJECT* ball)
{
    if (ball->model < 0 || ball->model >= OBJECT_MODEL_SLOTS) return;
    MODEL* model = &gObjectModels[ball->model].model;
    // Also guards the division by the model's radius below.
    if (model->radius <= 0.0f) return;
    const BALL& d = Data(ball);
    const RIGID_BODY& b = ball->body;
    const VECTOR3 p = b.pos;
    // The model keeps its size and the matrix is scaled instead: a radius of 4 on a model of
    // radius 64 gives 1/16.
    const float scale = d.radius / model->radius;
    MATRIX3 scaled;
    for (int k = 0; k < 3; ++k) SetMatrixRow(scaled, k, MatrixRow(b.matrix, k) * scale);

    const float r = model->radius;
    float cube[6] = {p.x - r, p.x + r, p.y - r, p.y + r, p.z - r, p.z + r};
    if (CubeInHidingBox(cube)) return;
    float depth = 0.0f;
    if (TestSphereInView(&p, &depth, d.radius) == 0) return;
    // Set after both visibility tests, so a hidden ball is not marked as drawn.
    ball->renderFlags |= OBJECT_RENDER_DRAWN;

    // Takes the unscaled matrix, so the ball's size does not affect the reflection. It must run
    // before MapBallModel, which reads gEnvMatrix.
    SetEnvMatrixFromCamera(&p, &b.matrix, 0.0f, 0x808080, 0.1f, 0.5f);
    MapBallModel(model);
    uint16_t flags = 0;
    if (CollectLightsForBox(&p, cube, r) > 0) {
        LightModelVertices(model, &p, &b.matrix);
        flags |= MODEL_DRAW_LIT;
    }
    // Y grows downward, so a mirror height greater than the eye's y means the mirror lies below
    // the viewer.
    if (gRenderOptions.mirrors && FindMirrorHeight(&p) && gMirrorHeight > gViewEye.y) flags |= MODEL_DRAW_MIRRORED;
    // The world render callbacks (the warps and the water) run inside the model drawer.
    DrawModelInstance(model, &scaled, &p, flags);

    // A level square through the ball's centre, two current radii wide, so the shadow grows and
    // shrinks with the ball.
    const VECTOR3 a{p.x - d.radius, p.y, p.z - d.radius}, c1{p.x + d.radius, p.y, p.z - d.radius};
    const VECTOR3 c2{p.x + d.radius, p.y, p.z + d.radius}, c3{p.x - d.radius, p.y, p.z + d.radius};
    ProjectShadowQuad(&a, &c1, &c2, &c3, 0.75390625f, 0.50390625f, 0.2421875f, 0.2421875f, 0x808080, -2.0f, 0.0f,
                      2, kShadowPage, nullptr);
}
