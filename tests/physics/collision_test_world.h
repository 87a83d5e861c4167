// Fixture worlds for the collision and query tests: collision polygons and
// hull shapes written with the content generator's record code and read back
// through the game's own readers, gravity as the level loader makes it, and
// body objects as the object types make them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "objects/world_object.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/hull_set.h"
#include "physics/physics_services.h"
#include "physics/rigid_body.h"
#include "physics/collision_file_load.h"
#include "platform/binary_io.h"

namespace coltest {

// A polygon through 3 or 4 points, wound so that its face looks toward `open`.
inline COLL_POLY_RECORD Face(std::vector<VECTOR3> points, VECTOR3 open, int32_t material = 0, uint32_t flags = 0)
{
    float p[4][3] = {};
    auto fill = [&] {
        for (size_t i = 0; i < points.size(); ++i) {
            p[i][0] = points[i].x;
            p[i][1] = points[i].y;
            p[i][2] = points[i].z;
        }
        return MakeCollPoly(p, int(points.size()), material, flags);
    };
    COLL_POLY_RECORD poly = fill();
    if (poly.plane.n[0] * open.x + poly.plane.n[1] * open.y + poly.plane.n[2] * open.z < 0) {
        std::vector<VECTOR3> reversed(points.rbegin(), points.rend());
        points = reversed;
        poly = fill();
    }
    return poly;
}

constexpr VECTOR3 kUp{0, -1, 0};   // +y points down

// A level floor square at height y.
inline COLL_POLY_RECORD Floor(float x0, float x1, float z0, float z1, float y, int32_t material = 0,
                              uint32_t flags = 0)
{
    return Face({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, kUp, material, flags);
}

// Reads a level collision file from memory: polygons into gWorldPolys, then
// the grid. Returns what LoadCollisionGrid returns.
inline int LoadLevelBytes(std::vector<uint8_t> bytes)
{
    return kstest::ReadCollisionWorld(std::move(bytes));
}

// A level of these polygons with a grid of `cellSize` cells built over them.
inline void LoadLevel(const std::vector<COLL_POLY_RECORD>& polys, float cellSize, float margin = 10.0f)
{
    const COLL_GRID_DATA grid = BuildCollisionGrid(polys, cellSize, margin);
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    ASSERT_EQ(LoadLevelBytes(w.bytes), 1);
}

// The model arrays of a .hul file, freed with the object.
struct HullModel {
    CONVEX_HULL* hulls = nullptr;
    int16_t hullCount = 0;
    HULL_SPHERE* spheres = nullptr;
    int16_t sphereCount = 0;
    ~HullModel()
    {
        FreeHulls(hulls, hullCount);
        std::free(spheres);
    }
};

inline std::unique_ptr<HullModel> ReadHullModel(const std::vector<HULL_DATA>& hulls,
                                                const std::vector<HULL_SPHERE>& spheres)
{
    ks::ByteWriter w;
    WriteHullFile(w, hulls, spheres);
    auto model = std::make_unique<HullModel>();
    FILE* f = fmemopen(w.bytes.data(), w.bytes.size(), "rb");
    if (!f) return model;
    model->hulls = ReadHulls(f, &model->hullCount);   // a count of 0 reads as none
    model->spheres = ReadSpheres(f, &model->sphereCount);
    std::fclose(f);
    return model;
}

// A box hull of half sizes hx, hy, hz about the origin (outward planes).
inline HULL_DATA BoxHull(float hx, float hy, float hz)
{
    HULL_DATA h;
    for (int i = 0; i < 8; ++i) {
        h.vertices.push_back(i & 1 ? hx : -hx);
        h.vertices.push_back(i & 2 ? hy : -hy);
        h.vertices.push_back(i & 4 ? hz : -hz);
    }
    h.planes = {{{1, 0, 0}, -hx}, {{-1, 0, 0}, -hx}, {{0, 1, 0}, -hy},
                {{0, -1, 0}, -hy}, {{0, 0, 1}, -hz}, {{0, 0, -1}, -hz}};
    return h;
}

// A box of half sizes hx, hy, hz with a sphere of radius r at each corner,
// inside the box by r.
inline std::unique_ptr<HullModel> BoxModel(float hx, float hy, float hz, float r)
{
    std::vector<HULL_SPHERE> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? hx - r : r - hx, i & 2 ? hy - r : r - hy, i & 4 ? hz - r : r - hz, r});
    return ReadHullModel({BoxHull(hx, hy, hz)}, corners);
}

inline std::unique_ptr<HullModel> SphereModel(float r) { return ReadHullModel({}, {{0, 0, 0, r}}); }

// The level loader's gravity field.
inline void AddGravity()
{
    static const VECTOR3 origin{0, 0, 0};
    const float box[6] = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    const float half[3] = {1e6f, 1e6f, 1e6f};
    gGravityField = AddForceField(0, &origin, &gIdentityMatrix, box, half, gGravityDir, 2200.0f, 0.0f, 0);
}

struct BodyMaterial {
    float mass = 1.0f;
    float elasticity = 0.3f;
    float staticFriction = 1.0f;
    float kineticFriction = 1.0f;
    float grip = 1.0f;
    float frictionCap = 2000.0f;
    VECTOR3 inertia{1000, 1000, 1000};   // diagonal, body axes
};

// A plain body object (class 1) with the shape of a hull model, placed at rest
// and linked into its grid cell, with the rest-detecting move handler and the
// awake body's post-collision handler.
inline WORLD_OBJECT* AddBody(const HullModel& model, int32_t shapeKind, VECTOR3 at, const BodyMaterial& m = {},
                             const MATRIX3& orientation = gIdentityMatrix)
{
    WORLD_OBJECT* o = AllocObject();
    if (!o) return nullptr;
    o->type = 0;
    o->collisionClass = OBJECT_COLLIDE_BODY;
    o->passFlags = OBJECT_PASS_MOVE;
    o->onMove = MovePhysicsObject;
    o->onPostCollision = UpdateBodyPhysics;
    RIGID_BODY& b = o->body;
    InitRigidBody(&b);
    b.mass = m.mass;
    b.invMass = 1.0f / m.mass;
    b.elasticity = m.elasticity;
    b.staticFriction = m.staticFriction;
    b.kineticFriction = m.kineticFriction;
    b.grip = m.grip;
    b.frictionCap = m.frictionCap;
    b.inertia = {{{m.inertia.x, 0, 0}, {0, m.inertia.y, 0}, {0, 0, m.inertia.z}}};
    b.invInertia = {{{1 / m.inertia.x, 0, 0}, {0, 1 / m.inertia.y, 0}, {0, 0, 1 / m.inertia.z}}};
    b.shapeKind = shapeKind;
    b.shape.modelHulls = model.hulls;
    b.shape.hullCount = model.hullCount;
    b.shape.modelSpheres = model.spheres;
    b.shape.sphereCount = model.sphereCount;
    HullSetBounds(&b.shape);
    if (!CopyHullSet(&b.shape)) return nullptr;
    SetBodyPosition(&b, &at, &orientation);
    LinkObjectToCell(o);
    return o;
}

} // namespace coltest
