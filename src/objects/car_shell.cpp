/*
 * Turns a car's body model into a slightly larger glowing copy and animates its texture and
 * brightness. The caller asks for the array size, allocates that much behind its own header,
 * builds the shell once and then animates it every frame. Each vertex has one spin, and polygons
 * look up their corners' spins by vertex index, so corners that share a vertex move together.
 */
#include "objects/car_shell.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/random.h"

namespace {

// A negative count in the model is treated as empty, so sizes and loops agree.
int32_t Count(int16_t n) { return std::max<int32_t>(n, 0); }

} // namespace

size_t CarShellArrayBytes(const MODEL* body)
{
    if (!body) return 0;
    const size_t polys = size_t(Count(body->polyCount)), vertices = size_t(Count(body->vertexCount));
    // Must stay in step with the layout BuildCarShell carves out: polygons, four colours per
    // polygon, vertices, spins.
    return polys * (sizeof(MODEL_POLY) + 4 * sizeof(uint32_t)) + vertices * (sizeof(MODEL_VERTEX) + sizeof(SHELL_SPIN));
}

void BuildCarShell(CAR_SHELL* shell, const MODEL* body, void* arrays, const CAR_SHELL_STYLE& style)
{
    const int32_t polyCount = body ? Count(body->polyCount) : 0;
    const int32_t vertexCount = body ? Count(body->vertexCount) : 0;
    // Polygons come first because they hold pointers. The colours take 16 bytes per polygon, so
    // the vertices after them keep pointer alignment.
    auto* polys = static_cast<MODEL_POLY*>(arrays);
    auto* colours = reinterpret_cast<uint32_t(*)[4]>(polys + polyCount);
    auto* vertices = reinterpret_cast<MODEL_VERTEX*>(colours + polyCount);
    auto* spins = reinterpret_cast<SHELL_SPIN*>(vertices + vertexCount);

    shell->model = body ? *body : MODEL{};
    shell->model.polyCount = int16_t(polyCount);
    shell->model.vertexCount = int16_t(vertexCount);
    // The struct copy above also copied the body's pointers. These are cleared and the array
    // pointers replaced so that the shell never writes to or owns the body's data.
    shell->model.block = nullptr;
    shell->model.renderData = nullptr;
    shell->model.morphFrames = nullptr;
    shell->model.polys = polys;
    shell->model.colours = colours;
    shell->model.vertices = vertices;
    shell->spins = spins;

    for (int32_t i = 0; i < polyCount; ++i) {
        MODEL_POLY& p = polys[i];
        p = body->polys[i];
        p.flags |= CAR_SHELL_POLY_FLAGS;
        p.texture = style.texturePage;
        // Points the corner at the same index in the shell's vertices: a corner on body vertex 7
        // now refers to shell vertex 7. Null corners stay null.
        for (MODEL_VERTEX*& v : p.v)
            if (v) v = vertices + (v - body->vertices);
        for (uint32_t& c : colours[i]) c = 0;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        MODEL_VERTEX& v = vertices[i];
        v = body->vertices[i];
        const float length = std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]);
        if (length > 0.0f)
            for (float& c : v.pos) c *= CAR_SHELL_GROWTH / length + 1.0f;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        SHELL_SPIN& s = spins[i];
        s.angle = ks::gPresentationRandom.Unit() * kTwoPi;
        // The added 1 keeps each vertex moving: a range of 5 gives 1 to 6 radians per second,
        // before the sign is drawn.
        s.speed = ks::gPresentationRandom.Unit() * style.speedRange + 1.0f;
        if (ks::gPresentationRandom.Next() & 1) s.speed = -s.speed;
        s.radius = style.radius;
        s.centreU = style.centreU;
    }
}

void ShellSpinUv(const SHELL_SPIN& spin, float centreV, float* u, float* v)
{
    *u = std::sin(spin.angle) * spin.radius + spin.centreU;
    *v = std::cos(spin.angle) * spin.radius + centreV;
}

void AnimateCarShell(CAR_SHELL* shell, float dt, float centreV, int32_t grey)
{
    MODEL& m = shell->model;
    for (int32_t i = 0; i < m.vertexCount; ++i) shell->spins[i].angle += shell->spins[i].speed * dt;
    const uint32_t g = uint32_t(std::clamp(grey, 0, 255));
    const uint32_t colour = g << 16 | g << 8 | g;
    for (int32_t i = 0; i < m.polyCount; ++i) {
        MODEL_POLY& poly = m.polys[i];
        // Stops at the first null corner, so a triangle's fourth co-ordinate pair is left alone.
        for (int k = 0; k < 4 && poly.v[k]; ++k)
            ShellSpinUv(shell->spins[poly.v[k] - m.vertices], centreV, &poly.uv[k][0], &poly.uv[k][1]);
        for (uint32_t& c : m.colours[i]) c = colour;
    }
}
