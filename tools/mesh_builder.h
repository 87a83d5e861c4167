// Building blocks for generated geometry: a small vector type and a builder
// that collects polygons and vertices in the world/model file layout, and
// optionally their collision polygons.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "level/world_file_format.h"
#include "physics/collision_file_format.h"
#include "content_output.h"

namespace content {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalise(Vec3 a) { float l = Length(a); return l > 0 ? a * (1.0f / l) : a; }

// The world's up direction: +y points down.
constexpr Vec3 kUp{0, -1, 0};

struct UvRect { float u0, v0, u1, v1; };

class MeshBuilder {
public:
    std::vector<WORLD_POLY_RECORD> polys;
    std::vector<WORLD_VERTEX_RECORD> vertices;
    std::vector<COLL_POLY_RECORD>* collision = nullptr;  // when set, faces also collide
    int32_t material = 0;

    // A face of 3 or 4 points, seen from the side `outward` points to. Its
    // collision polygon takes the points in the order whose normal (cross of
    // the first two edges) points along `outward`; the drawn polygon takes
    // them the other way round, clockwise on screen as the renderer draws
    // front faces. Colours are per vertex (0xAARRGGBB), shaded by a fixed sun.
    void Face(const Vec3* pts, int n, Vec3 outward, const float (*uv)[2], uint32_t colour, int16_t texture,
              uint16_t flags = 0, bool collide = true);
    // Quad with a UV rectangle mapped corner by corner.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, UvRect r, uint32_t colour, int16_t texture,
              bool collide = true, uint16_t flags = 0);
    // Axis-aligned box from min to max (all six faces outward).
    void Box(Vec3 mn, Vec3 mx, UvRect r, uint32_t colour, int16_t texture, bool collide = true);
    size_t VertexCount() const { return vertices.size(); }
};

// The sun's shading factor for a face normal: 0.55..1.
float SunLight(Vec3 normal);

// Writes one level of detail to <path>.m.
void WriteModel(Output& out, const std::string& path, const MeshBuilder& m);
// A ball centred on its origin in two colours, in bands.
MeshBuilder Ball(float r, uint32_t a, uint32_t b, int slices = 12, int stacks = 8);
// A solid of revolution about the y axis through rings {radius, y} from
// bottom to top, with caps where a ring's radius is above 0.
MeshBuilder Lathe(const std::vector<std::pair<float, float>>& rings, uint32_t colour, int sides = 12,
                  uint32_t band = 0, int bandRing = -1);
// Adds `from`'s polygons and vertices to `to`, moved by `at`.
void Append(MeshBuilder& to, const MeshBuilder& from, Vec3 at = {});

} // namespace content
