/*
 * Bends world meshes and drawn models around shockwaves and bomb blasts. Each callback turns its
 * object into a WORLD_WARP, and from there both effects share the same reach tests and
 * displacement function. The update callbacks go through all world meshes, while the render
 * callbacks handle the one model described by gWorldRenderContext. Results are written to separate
 * deformed positions, never over the rest positions, and a flag on the mesh or draw tells the next
 * warp to build on them. The boxes stored in the objects must be current before the callbacks run,
 * which RegisterShownWarps sees to for the objects it registers.
 */
#include "objects/world_warps.h"

#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "level/world_file.h"
#include "objects/bomb.h"
#include "objects/shockwave.h"
#include "objects/world_object.h"
#include "scene/model_draw.h"
#include "scene/world_callbacks.h"

namespace {

// The warp's extra reach beyond its radius.
float Margin(const WORLD_WARP& warp) { return warp.kind == WORLD_WARP_SHELL ? BLAST_WARP_SHELL : 0.0f; }

// Touching counts as overlapping.
bool Overlaps(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}

BOUND_BOX BoxAround(VECTOR3 c, float r) { return {c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r}; }

VECTOR3 Vec(const float* p) { return {p[0], p[1], p[2]}; }
void Store(float* p, VECTOR3 v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// The displacement of a point: zero out of reach.
VECTOR3 Displacement(const WORLD_WARP& warp, VECTOR3 p)
{
    const VECTOR3 offset = p - warp.centre;
    const float d = std::sqrt(DotProduct(offset, offset));
    // At the centre there is no direction to move in, and the divisions by d below would fail.
    if (!(d > 0.0f)) return {0.0f, 0.0f, 0.0f};
    const float r = warp.radius;
    if (warp.kind == WORLD_WARP_PULL) {
        if (d >= r) return {0.0f, 0.0f, 0.0f};
        // The two limits meet at d = r/6. With r = 100, a point at 10 moves by min(5, 9) = 5, and
        // one at 80 by min(40, 2) = 2. The pull never carries a point past the centre and fades to
        // zero at the radius, so the surface does not tear there.
        const float pull = std::min(d * 0.5f, (r - d) * 0.1f);
        return offset * (-pull / d);
    }
    // With strength 1 and r = 100, a point at d = 90 gets 64 - 10 = 54 and ends at 144. The push
    // is strongest on the sphere itself and, for a positive strength, gone 64 units to either
    // side.
    const float g = warp.strength * (BLAST_WARP_SHELL - std::fabs(r - d));
    if (!(g > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return offset * (g / d);
}

bool InReach(const WORLD_WARP& warp, VECTOR3 centre, float radius)
{
    const VECTOR3 d = centre - warp.centre;
    // Sphere against sphere, compared as squares to save the root. The margin is needed because a
    // blast also moves points outside its radius.
    const float reach = warp.radius + radius + Margin(warp);
    return DotProduct(d, d) <= reach * reach;
}

} // namespace

WORLD_WARP ShockwaveWarp(const WORLD_OBJECT* shockwave)
{
    const SHOCKWAVE* s = static_cast<const SHOCKWAVE*>(shockwave->data);
    return WORLD_WARP{WORLD_WARP_PULL, shockwave->body.pos, s->radius, 0.0f, s->warpBox};
}

WORLD_WARP BlastWarp(const WORLD_OBJECT* bomb)
{
    const BOMB_BLAST_WARP* b = static_cast<const BOMB_BLAST_WARP*>(bomb->data);
    // The strength falls linearly with age: 1 at the explosion, 0.5 after 0.25 s, 0 at 0.5 s.
    return WORLD_WARP{WORLD_WARP_SHELL, b->centre, b->radius, (0.5f - b->timer) * 2.0f, b->warpBox};
}

VECTOR3 WarpPoint(const WORLD_WARP& warp, VECTOR3 point) { return point + Displacement(warp, point); }

bool WarpWorldMesh(const WORLD_WARP& warp, WORLD_MESH* mesh)
{
    const BOUND_BOX box{mesh->xmin, mesh->xmax, mesh->ymin, mesh->ymax, mesh->zmin, mesh->zmax};
    // The cheap box test goes first. A false return leaves deformState alone, so a later warp in
    // reach still starts from rest.
    if (!Overlaps(box, warp.box) || !InReach(warp, Vec(mesh->centre), mesh->radius)) return false;

    if (!(mesh->deformState & 1)) {
        // The first warp of the frame starts from rest.
        for (int32_t i = 0; i < mesh->vertexCount; ++i) {
            // Every vertex is written, even one that does not move, because a later warp reads all
            // the deformed positions.
            WORLD_VERTEX& v = mesh->vertices[i];
            Store(v.deformed, WarpPoint(warp, Vec(v.pos)));
        }
        for (int32_t i = 0; i < mesh->mirrorVertexCount; ++i) {
            WORLD_VERTEX& m = mesh->mirrorVertices[i];
            // The mirror takes its source's displacement, not one computed at its own position, so
            // the two stay together. One without a source stays at rest.
            const VECTOR3 moved = m.mirrorSource ? Displacement(warp, Vec(m.mirrorSource->pos)) : VECTOR3{};
            Store(m.deformed, Vec(m.pos) + moved);
        }
    } else {
        // Compounding: mirrors first, while their sources still hold the
        // deformed positions of the earlier warps.
        for (int32_t i = 0; i < mesh->mirrorVertexCount; ++i) {
            WORLD_VERTEX& m = mesh->mirrorVertices[i];
            if (m.mirrorSource) Store(m.deformed, Vec(m.deformed) + Displacement(warp, Vec(m.mirrorSource->deformed)));
        }
        for (int32_t i = 0; i < mesh->vertexCount; ++i) {
            WORLD_VERTEX& v = mesh->vertices[i];
            Store(v.deformed, WarpPoint(warp, Vec(v.deformed)));
        }
    }
    mesh->deformState |= 1;
    return true;
}

void WarpRenderedModel(const WORLD_WARP& warp, bool only)
{
    const WORLD_RENDER_CONTEXT& ctx = gWorldRenderContext;
    MODEL* model = ctx.model;
    if (!model || !ctx.orientation || !ctx.position || !ctx.flags) return;
    const VECTOR3 position = *ctx.position;
    if (!Overlaps(BoxAround(position, model->radius), warp.box) || !InReach(warp, position, model->radius)) return;

    // The centre in the model's own axes (the orientation may carry a scale).
    MATRIX3 inverse = *ctx.orientation;
    // A transpose would undo only a pure rotation; with a scale in the matrix a full inverse is
    // needed.
    InvertMatrix(&inverse);
    const VECTOR3 local = LocalToWorld(inverse, warp.centre - position);
    const BOUND_BOX own{model->xmin, model->xmax, model->ymin, model->ymax, model->zmin, model->zmax};
    // Tighter than the sphere test above: the model's own box can miss a warp that its bounding
    // sphere touches.
    if (!Overlaps(BoxAround(local, warp.radius + Margin(warp)), own)) return;

    // gModelWarp has room for a single warp, so it is filled only when no other callback could add
    // a second. After the centre and radius come the kind (1 or 2) and the two factors
    // Displacement uses for it: 0.1 and 0.5 for the pull, 64 and the strength for the shell.
    // Change them together.
    if (only) {
        const bool pull = warp.kind == WORLD_WARP_PULL;
        const float values[8] = {local.x, local.y, local.z, warp.radius, pull ? 1.0f : 2.0f,
                                 pull ? 0.1f : BLAST_WARP_SHELL, pull ? 0.5f : warp.strength, 0.0f};
        std::copy(std::begin(values), std::end(values), gModelWarp);
    }

    WORLD_WARP inModel = warp;
    // Only the centre is converted; the box stays in world space, which is harmless because
    // WarpPoint does not read it.
    inModel.centre = local;
    const bool again = (*ctx.flags & MODEL_DRAW_DEFORMED) != 0;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        MODEL_VERTEX& v = model->vertices[i];
        // When an earlier warp has already deformed this draw, its result is the starting point,
        // so warps add up.
        Store(v.altPos, WarpPoint(inModel, Vec(again ? v.altPos : v.pos)));
    }
    *ctx.flags |= MODEL_DRAW_DEFORMED;
}

static bool OnlyRenderCallback(const WORLD_OBJECT* object)
{
    return gWorldRenderCallbackCount == 1 && gWorldRenderCallbacks[0].object == object;
}

void WarpWorldForShockwave(WORLD_OBJECT* object)
{
    const WORLD_WARP warp = ShockwaveWarp(object);
    for (int32_t i = 0; i < gWorldMeshCount; ++i) WarpWorldMesh(warp, &gWorldMeshes[i]);
}

void WarpMeshForShockwave(WORLD_OBJECT* object) { WarpRenderedModel(ShockwaveWarp(object), OnlyRenderCallback(object)); }

void WarpWorldForBlast(WORLD_OBJECT* object)
{
    const WORLD_WARP warp = BlastWarp(object);
    for (int32_t i = 0; i < gWorldMeshCount; ++i) WarpWorldMesh(warp, &gWorldMeshes[i]);
}

void WarpMeshForBlast(WORLD_OBJECT* object) { WarpRenderedModel(BlastWarp(object), OnlyRenderCallback(object)); }

void RegisterShownWarps()
{
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (!o->data) continue;
        if (o->type == OBJECT_TYPE_SHOCKWAVE) {
            SHOCKWAVE* s = static_cast<SHOCKWAVE*>(o->data);
            // ShockwaveWarp copies this box when the callbacks run, so a stale one would reject
            // meshes at the shockwave's present position.
            s->warpBox = BoxAround(o->body.pos, s->radius);
            AddWorldUpdateCallback(WarpWorldForShockwave, o);
            AddWorldRenderCallback(WarpMeshForShockwave, o);
        } else if (o->type == OBJECT_TYPE_BOMB && o->onDraw == DrawBombBlast) {
            // Only a bomb drawn by DrawBombBlast gets here, so timer is its explosion age.
            BOMB_BLAST_WARP* b = static_cast<BOMB_BLAST_WARP*>(o->data);
            if (!(b->timer < BOMB_WARP_TIME)) continue;
            b->warpBox = BoxAround(b->centre, b->radius + BLAST_WARP_SHELL);
            AddWorldUpdateCallback(WarpWorldForBlast, o);
            AddWorldRenderCallback(WarpMeshForBlast, o);
        }
    }
}
