/*
 * Turns simple shapes into flat-shaded polygon and vertex records for world and model files.
 * Quads, boxes, balls and lathed solids all end in Face, which settles the winding from an outward
 * direction, bakes sunlight into the colours and adds fresh vertices, so neighbouring faces share
 * none. The same call makes collision polygons, but only in a builder whose collision list was
 * set. Append can merge builders before WriteModel stores one as a single level of detail.
 */
#include "mesh_builder.h"

#include "level/world_file_format.h"
#include "platform/maths.h"

namespace content {

float SunLight(Vec3 n)
{
    // Points from the surface towards the sun, mostly upwards since y is negative. A face with
    // normal (0, -1, 0) gets 0.55 + 0.45 * 0.85, about 0.93; one turned away keeps 0.55.
    Vec3 sun = Normalise(Vec3{-0.35f, -0.85f, -0.4f});
    float d = Dot(Normalise(n), sun);
    return 0.55f + 0.45f * (d > 0 ? d : 0);
}

void MeshBuilder::Face(const Vec3* pts, int n, Vec3 outward, const float (*uv)[2], uint32_t colour, int16_t texture,
                       uint16_t flags, bool collide)
{
    int order[4] = {0, 1, 2, 3};
    Vec3 nrm = Normalise(Cross(pts[1] - pts[0], pts[2] - pts[0]));
    // Lets callers list the corners in either direction: if the normal disagrees with outward, a
    // quad's order becomes 3, 2, 1, 0 and the normal flips with it.
    if (Dot(nrm, outward) < 0) {
        for (int i = 0; i < n; ++i) order[i] = n - 1 - i;
        nrm = nrm * -1.0f;
    }
    WORLD_POLY_RECORD p{};
    p.flags = uint16_t(flags | (n == 4 ? WORLD_POLY_QUAD : 0));
    p.texture = texture;
    uint32_t lit = Shade(colour, SunLight(nrm));
    float cp[4][3];
    for (int i = 0; i < n; ++i) {
        const Vec3& c = pts[order[i]];
        cp[i][0] = c.x; cp[i][1] = c.y; cp[i][2] = c.z;
        // Drawn faces run clockwise on screen seen from their outward side
        // (+y down), the reverse of the collision polygon's order.
        const int k = order[n - 1 - i];
        const Vec3& v = pts[k];
        WORLD_VERTEX_RECORD rec{{v.x, v.y, v.z}, {nrm.x, nrm.y, nrm.z}};
        // Each corner gets its own vertex because it carries this face's normal. Indices are 16
        // bits, so one builder must stay within 65536 vertices.
        p.vertex[i] = uint16_t(vertices.size());
        vertices.push_back(rec);
        p.colour[i] = lit;
        p.uv[i][0] = uv[k][0];
        p.uv[i][1] = uv[k][1];
    }
    polys.push_back(p);
    if (collide && collision) collision->push_back(MakeCollPoly(cp, n, material, 0));
}

void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, UvRect r, uint32_t colour, int16_t texture,
                       bool collide, uint16_t flags)
{
    Vec3 pts[4] = {a, b, c, d};
    float uv[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
    Face(pts, 4, outward, uv, colour, texture, flags, collide);
}

void MeshBuilder::Box(Vec3 mn, Vec3 mx, UvRect r, uint32_t colour, int16_t texture, bool collide)
{
    Vec3 c[8];
    // Bits 0, 1 and 2 of i choose the maximum x, y and z, so corner 5 is (mx.x, mn.y, mx.z).
    for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    Quad(c[0], c[1], c[5], c[4], {0, -1, 0}, r, colour, texture, collide);   // at min y: the top (+y is down)
    Quad(c[2], c[3], c[7], c[6], {0, 1, 0}, r, colour, texture, collide);    // at max y: the bottom
    Quad(c[0], c[2], c[6], c[4], {-1, 0, 0}, r, colour, texture, collide);
    Quad(c[1], c[3], c[7], c[5], {1, 0, 0}, r, colour, texture, collide);
    Quad(c[0], c[1], c[3], c[2], {0, 0, -1}, r, colour, texture, collide);
    Quad(c[4], c[5], c[7], c[6], {0, 0, 1}, r, colour, texture, collide);
}

void WriteModel(Output& out, const std::string& path, const MeshBuilder& m)
{
    ks::ByteWriter w;
    WriteModelFile(w, {MODEL_LOD_DATA{m.polys, m.vertices}});
    out.Bytes(path + ".m", w);
}

// A ball centred on its origin in two colours, in bands.
MeshBuilder Ball(float r, uint32_t a, uint32_t b, int slices, int stacks)
{
    MeshBuilder m;
    float uv[3][2] = {};
    auto P = [&](int i, int j) {
        const float th = 2 * kPi * float(i) / float(slices), ph = kPi * float(j) / float(stacks);
        return Vec3{r * std::sin(ph) * std::cos(th), -r * std::cos(ph), r * std::sin(ph) * std::sin(th)};
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const Vec3 p0 = P(i, j), p1 = P(i + 1, j), p2 = P(i + 1, j + 1), p3 = P(i, j + 1);
            const Vec3 mid = Normalise((p0 + p1 + p2 + p3) * 0.25f);
            const uint32_t c = ((i / 2) % 2) ? a : b;
            // In the top row p0 and p1 are the same point, so a quad's first edge would be zero
            // and yield no normal. The bottom row drops p3 instead, which meets p2 at the pole.
            if (j == 0) { const Vec3 t[3] = {p0, p2, p3}; m.Face(t, 3, mid, uv, c, -1); }
            else if (j == stacks - 1) { const Vec3 t[3] = {p0, p1, p2}; m.Face(t, 3, mid, uv, c, -1); }
            else m.Quad(p0, p1, p2, p3, mid, UvRect{0, 0, 1, 1}, c, -1);
        }
    return m;
}

// A solid of revolution about the y axis through rings {radius, y} from
// bottom to top, with caps where a ring's radius is above 0.
MeshBuilder Lathe(const std::vector<std::pair<float, float>>& rings, uint32_t colour, int sides,
                  uint32_t band, int bandRing)
{
    MeshBuilder m;
    float uv[3][2] = {};
    auto P = [&](size_t k, int i) {
        const float a = 2 * kPi * float(i) / float(sides);
        return Vec3{rings[k].first * std::cos(a), rings[k].second, rings[k].first * std::sin(a)};
    };
    for (size_t k = 0; k + 1 < rings.size(); ++k)
        for (int i = 0; i < sides; ++i) {
            const float a = 2 * kPi * (float(i) + 0.5f) / float(sides);
            const Vec3 out = Normalise(Vec3{std::cos(a), 0, std::sin(a)});
            const uint32_t c = int(k) == bandRing ? band : ((i % 2) ? colour : Shade(colour, 0.85f));
            m.Quad(P(k, i), P(k, i + 1), P(k + 1, i + 1), P(k + 1, i), out, UvRect{0, 0, 1, 1}, c, -1);
        }
    // The first ring is the bottom, so its cap faces +y, and the last ring's cap faces up. There
    // must be at least one ring, or size() - 1 wraps.
    for (size_t k : {size_t(0), rings.size() - 1}) {
        if (rings[k].first <= 0) continue;
        const Vec3 normal = k == 0 ? Vec3{0, 1, 0} : kUp;
        for (int i = 0; i < sides; ++i) {
            const Vec3 t[3] = {Vec3{0, rings[k].second, 0}, P(k, i), P(k, i + 1)};
            m.Face(t, 3, normal, uv, Shade(colour, 1.1f), -1);
        }
    }
    return m;
}

void Append(MeshBuilder& to, const MeshBuilder& from, Vec3 at)
{
    // Must be read before any vertex is added: with 24 vertices already in the target, index 3 of
    // the source becomes 27. Collision polygons are not carried over.
    const uint16_t base = uint16_t(to.vertices.size());
    for (auto v : from.vertices) {
        v.pos[0] += at.x, v.pos[1] += at.y, v.pos[2] += at.z;
        to.vertices.push_back(v);
    }
    for (auto p : from.polys) {
        for (auto& i : p.vertex) i = uint16_t(i + base);
        to.polys.push_back(p);
    }
}

} // namespace content
