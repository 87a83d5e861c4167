#include "mesh_builder.h"

namespace content {

float SunLight(Vec3 n)
{
    Vec3 sun = Normalise(Vec3{-0.35f, -0.85f, -0.4f});
    float d = Dot(Normalise(n), sun);
    return 0.55f + 0.45f * (d > 0 ? d : 0);
}

void MeshBuilder::Face(const Vec3* pts, int n, Vec3 outward, const float (*uv)[2], uint32_t colour, int16_t texture,
                       uint16_t flags, bool collide)
{
    int order[4] = {0, 1, 2, 3};
    Vec3 nrm = Normalise(Cross(pts[1] - pts[0], pts[2] - pts[0]));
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
    for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
    Quad(c[0], c[1], c[5], c[4], {0, -1, 0}, r, colour, texture, collide);   // at min y: the top (+y is down)
    Quad(c[2], c[3], c[7], c[6], {0, 1, 0}, r, colour, texture, collide);    // at max y: the bottom
    Quad(c[0], c[2], c[6], c[4], {-1, 0, 0}, r, colour, texture, collide);
    Quad(c[1], c[3], c[7], c[5], {1, 0, 0}, r, colour, texture, collide);
    Quad(c[0], c[1], c[3], c[2], {0, 0, -1}, r, colour, texture, collide);
    Quad(c[4], c[5], c[7], c[6], {0, 0, 1}, r, colour, texture, collide);
}

} // namespace content
