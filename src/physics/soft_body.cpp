// The soft body of car 34: the vertices of its body polygons flagged soft
// wobble in the body's x and z against the car's motion, shake with its speed
// and spring back to rest, the upper ones (y at or above -10) more stiffly.
// The vertices are moved in place in the loaded body model, so the shape
// carries over from frame to frame. Only the drawn shape changes: the random
// shake comes from the presentation stream.
#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/random.h"

namespace {

constexpr float kLowerSpring = -120.0f;   // vertices below y -10 (y grows downward)
constexpr float kUpperSpring = -160.0f;

bool IsSoftBodyCar(const CAR* car)
{
    return car->carInfoIndex == CAR_SOFT_BODY_INDEX && car->modelSet && car->modelSet->bodyModel;
}

bool Collected(const CAR_MODEL_SET& set, const MODEL_VERTEX* v)
{
    for (int32_t i = 0; i < set.softVertexCount; ++i)
        if (set.softVertices[i].vertex == v) return true;
    return false;
}

// Uniform in -0.1 x amount .. 0.1 x amount.
float Shake(float amount) { return ks::gPresentationRandom.Unit() * 0.2f * amount - 0.1f * amount; }

} // namespace

void InitSoftBodyVertices(CAR* car)
{
    if (!IsSoftBodyCar(car)) return;
    CAR_MODEL_SET& set = *car->modelSet;
    const MODEL& model = *set.bodyModel;
    set.softVertexCount = 0;
    // Each distinct vertex once, in polygon order; the table holds 128.
    for (int32_t p = 0; p < model.polyCount; ++p) {
        const MODEL_POLY& poly = model.polys[p];
        if (!(poly.flags & MODEL_POLY_SOFT)) continue;
        const int corners = (poly.flags & 0x1) ? 4 : 3;
        for (int k = 0; k < corners; ++k) {
            MODEL_VERTEX* v = poly.v[k];
            if (!v || Collected(set, v)) continue;
            if (set.softVertexCount == CAR_SOFT_VERTEX_MAX) return;
            SOFT_VERTEX& s = set.softVertices[set.softVertexCount++];
            s.vertex = v;
            s.vel = s.impulse = {0.0f, 0.0f, 0.0f};
            s.spring = 0.0f;
            s.restPos = {v->pos[0], v->pos[1], v->pos[2]};
        }
    }
}

void JiggleSoftBodyVertices(CAR* car, float amount)
{
    if (!IsSoftBodyCar(car) || !car->body) return;
    CAR_MODEL_SET& set = *car->modelSet;
    const float dt = float(gStepsThisFrame) * 8.0f / 1000.0f;
    const float frameDt = gFrameDt;
    gFrameDt = dt;

    // The body's velocity in its own axes, turned against the vertices.
    const RIGID_BODY& b = car->body->body;
    const float fx = -DotProduct(b.vel, MatrixRow(b.matrix, 0));
    const float fz = -DotProduct(b.vel, MatrixRow(b.matrix, 2));
    for (int32_t i = 0; i < set.softVertexCount; ++i) {
        SOFT_VERTEX& s = set.softVertices[i];
        const MODEL_VERTEX& v = *s.vertex;
        s.impulse.x += fx;
        s.impulse.z += fz;
        s.impulse.x += Shake(amount);
        s.impulse.y += Shake(amount);
        s.impulse.z += Shake(amount);
        s.spring = v.pos[1] > -10.0f ? kLowerSpring : kUpperSpring;
        s.impulse.y = 0.0f;
        s.impulse.x += (v.pos[0] - s.restPos.x) * s.spring;
        s.impulse.z += (v.pos[2] - s.restPos.z) * s.spring;
    }
    for (int32_t i = 0; i < set.softVertexCount; ++i) {
        SOFT_VERTEX& s = set.softVertices[i];
        MODEL_VERTEX& v = *s.vertex;
        s.vel = s.vel + s.impulse * dt;
        s.vel = s.vel * (1.0f - dt);
        v.pos[0] += s.vel.x * dt;
        v.pos[1] += s.vel.y * dt;
        v.pos[2] += s.vel.z * dt;
        s.impulse = {0.0f, 0.0f, 0.0f};
    }
    gFrameDt = frameDt;
}
