/*
 * Breaks a model into quads that fly apart, fall, fade and end with the object's destruction.
 * InitShatter allocates one block for the fragment model and its motions, has CutPolygon fill in
 * the pieces, gives each a random velocity and spin, and installs the callbacks. UpdateShatter
 * then moves the vertices themselves and rewrites their colours, and DrawShatter draws that same
 * model with the fade colour the update left. The fragment model lives inside object->data, so its
 * registration as a dynamic model must end before that block goes, which is the task of
 * ForgetFragments.
 */
#include "objects/shatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "objects/object_frame.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "scene/mesh_cache.h"
#include "scene/scene_services.h"

namespace {

constexpr uint16_t kPolyQuad = 0x001, kPolyDoubleSided = 0x002, kPolyTranslucent = 0x004, kPolyAdditive = 0x100;
constexpr uint32_t kClearedRenderFlags = 0x01 | 0x08 | 0x20;   // camera environment, dynamic lights, mirror
// Speeds are in units a second. With lift and gravity equal, a fragment thrown level climbs for
// about 1 s, to some 96 units, before it falls.
constexpr float kThrowSpeed = 96.0f, kLift = 192.0f, kGravity = 192.0f;
// Four vertices a fragment: 8191 fragments make 32764 vertices, and one more would overflow the
// signed count.
constexpr int32_t kMaxFragments = 32767 / 4;   // the fragment model's vertex count is 16 bits

// Both the flag and a fourth vertex are required. The count, the pass order and the cut all ask
// here, so they agree on how many pieces a polygon gives.
bool IsQuad(const MODEL_POLY& p) { return (p.flags & kPolyQuad) && p.v[3]; }

// A point of a cut polygon: a source corner, an edge point or the centre.
struct CUT_POINT {
    VECTOR3 pos;
    VECTOR3 normal;
    float u, v;
    uint32_t colour;
    const MODEL_VERTEX* corner;   // the source vertex for a corner, else null
};

VECTOR3 Pos(const MODEL_VERTEX* v) { return {v->pos[0], v->pos[1], v->pos[2]}; }
VECTOR3 Normal(const MODEL_VERTEX* v) { return {v->normal[0], v->normal[1], v->normal[2]}; }
uint32_t Byte(uint32_t c, int i) { return (c >> (8 * i)) & 0xFFu; }

VECTOR3 Unit(VECTOR3 v)
{
    const float l = VectorLength(v);
    // A zero vector comes back unchanged instead of being divided by its length.
    return l > 0.0f ? v * (1.0f / l) : v;
}

// Between two corner colours: bytes 0..2 moved by k / 256 of the way, byte 3 the first's.
uint32_t BlendColour(uint32_t a, uint32_t b, int32_t k)
{
    uint32_t out = a & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int32_t ca = int32_t(Byte(a, i)), cb = int32_t(Byte(b, i));
        // With k up to 256 the result stays between the two bytes, so nothing spills into the next
        // channel. From 100 to 200 with k = 128 it gives 150.
        out |= uint32_t(ca + (((cb - ca) * k) >> 8)) << (8 * i);
    }
    return out;
}

// Which point fills each slot of fragment i: the corner V(i), edge point E(j)
// (j = -1 for the last edge) or the centre.
enum SLOT_KIND : int8_t { SLOT_CORNER, SLOT_EDGE, SLOT_CENTRE };
struct SLOT { SLOT_KIND kind; int8_t index; };
// Every fragment runs round in the source's winding, with corner i in slot i. The index -1 lets
// row 0 serve both shapes: the last edge is 2 in a triangle and 3 in a quad. Triangles use the
// first three rows only.
constexpr SLOT kFragmentSlots[4][4] = {
    {{SLOT_CORNER, 0}, {SLOT_EDGE, 0}, {SLOT_CENTRE, 0}, {SLOT_EDGE, -1}},
    {{SLOT_EDGE, 0}, {SLOT_CORNER, 1}, {SLOT_EDGE, 1}, {SLOT_CENTRE, 0}},
    {{SLOT_CENTRE, 0}, {SLOT_EDGE, 1}, {SLOT_CORNER, 2}, {SLOT_EDGE, 2}},
    {{SLOT_EDGE, 3}, {SLOT_CENTRE, 0}, {SLOT_EDGE, 2}, {SLOT_CORNER, 3}},
};

// Cuts one source polygon into n fragments from fragment `first` on.
void CutPolygon(const MODEL_POLY& src, const uint32_t srcColours[4], SHATTER_DATA* d, int32_t first)
{
    // The fragment arrays must already be in place, with room for n entries from `first`.
    const int n = IsQuad(src) ? 4 : 3;
    CUT_POINT corner[4], edge[4], centre{};
    for (int i = 0; i < n; ++i)
        corner[i] = {Pos(src.v[i]), Normal(src.v[i]), src.uv[i][0], src.uv[i][1], srcColours[i], src.v[i]};
    for (int i = 0; i < n; ++i) {
        const CUT_POINT& a = corner[i];
        const CUT_POINT& b = corner[(i + 1) % n];
        // The cut falls between a quarter and three quarters along the edge, so no fragment
        // shrinks to a sliver at a corner.
        const float t = ks::gPresentationRandom.Unit() * 0.5f + 0.25f;
        const int32_t k = RoundHalfEven(t * 256.0f);
        edge[i] = {a.pos + (b.pos - a.pos) * t, Unit(a.normal + (b.normal - a.normal) * t), a.u + (b.u - a.u) * t,
                   a.v + (b.v - a.v) * t, BlendColour(a.colour, b.colour, k), nullptr};
    }
    // Channels are summed apart because four bytes can reach 1020, which would carry into the
    // neighbouring channel of a packed colour.
    uint32_t byteSums[4] = {};
    for (int i = 0; i < n; ++i) {
        centre.pos = centre.pos + corner[i].pos;
        centre.normal = centre.normal + corner[i].normal;
        centre.u += corner[i].u;
        centre.v += corner[i].v;
        for (int b = 0; b < 4; ++b) byteSums[b] += Byte(corner[i].colour, b);
    }
    centre.pos = centre.pos * (1.0f / float(n));
    // Only the direction of the summed normals matters, so there is no division by n first.
    centre.normal = Unit(centre.normal);
    centre.u /= float(n);
    centre.v /= float(n);
    for (int b = 0; b < 4; ++b) centre.colour |= (byteSums[b] / uint32_t(n)) << (8 * b);

    MODEL& m = d->fragments;
    for (int i = 0; i < n; ++i) {
        const int32_t f = first + i;
        MODEL_POLY& poly = m.polys[f];
        poly = MODEL_POLY{};
        // All pieces have four corners, show their backs as they tumble, and need blending for the
        // fade in colour byte 3. The additive flag is dropped.
        poly.flags = uint16_t((src.flags & ~kPolyAdditive) | kPolyQuad | kPolyDoubleSided | kPolyTranslucent);
        poly.texture = src.texture;
        for (int k = 0; k < 4; ++k) poly.plane[k] = src.plane[k];
        for (int s = 0; s < 4; ++s) {
            const SLOT slot = kFragmentSlots[i][s];
            const CUT_POINT& p = slot.kind == SLOT_CORNER ? corner[slot.index]
                                 : slot.kind == SLOT_EDGE ? edge[slot.index < 0 ? n - 1 : slot.index]
                                                          : centre;
            // Fragment f owns vertices 4f to 4f + 3 and shares none, since the pieces must move
            // apart: fragment 5 has 20 to 23.
            MODEL_VERTEX& v = m.vertices[4 * f + s];
            if (p.corner) {
                v = *p.corner;
            } else {
                v = MODEL_VERTEX{};
                v.pos[0] = p.pos.x, v.pos[1] = p.pos.y, v.pos[2] = p.pos.z;
                v.normal[0] = p.normal.x, v.normal[1] = p.normal.y, v.normal[2] = p.normal.z;
            }
            poly.v[s] = &v;
            poly.uv[s][0] = p.u;
            poly.uv[s][1] = p.v;
            m.colours[f][s] = p.colour;
        }
    }
}

VECTOR3 FragmentCentre(const MODEL_POLY& p)
{
    VECTOR3 m{0, 0, 0};
    for (int s = 0; s < 4; ++s) m = m + Pos(p.v[s]);
    return m * 0.25f;
}

void ForgetFragments(WORLD_OBJECT* object)
{
    // Has to run while the block still exists, because the address it passes on lies inside it.
    if (object->data) SetDynamicModel(&static_cast<SHATTER_DATA*>(object->data)->fragments, false);
}

} // namespace

int32_t ShatterFragmentCount(const MODEL* source)
{
    int32_t count = 0;
    // Ten quads and four triangles give 52 fragments. A null source gives 0.
    for (int32_t i = 0; source && i < source->polyCount; ++i) count += IsQuad(source->polys[i]) ? 4 : 3;
    return count;
}

int InitShatter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    const MODEL* source = record && record->kind == OBJECT_RECORD_MODEL ? record->model : nullptr;
    if (!source || source->polyCount <= 0 || !source->polys || !source->vertices || !source->colours) return 0;
    const int32_t count = ShatterFragmentCount(source);
    if (count > kMaxFragments) return 0;

    // 1. One block: header, polygons, colours, vertices, motion.
    const size_t polyBytes = sizeof(MODEL_POLY) * size_t(count);
    const size_t colourBytes = sizeof(uint32_t[4]) * size_t(count);
    const size_t vertexBytes = sizeof(MODEL_VERTEX) * 4 * size_t(count);
    const size_t motionBytes = sizeof(SHATTER_MOTION) * size_t(count);
    auto* block = static_cast<unsigned char*>(
        std::malloc(sizeof(SHATTER_DATA) + polyBytes + colourBytes + vertexBytes + motionBytes));
    if (!block) return 0;
    // The old data is released only once the new block is in hand, so a refused init leaves the
    // object as it was.
    std::free(object->data);
    object->data = block;
    auto* d = new (block) SHATTER_DATA{};
    unsigned char* at = block + sizeof(SHATTER_DATA);

    // 2. The fragment header: the source's, with the fragment arrays and counts.
    MODEL& m = d->fragments;
    m = *source;
    // These pointers were copied from the source and belong to it. Cleared, they keep the fragment
    // model from laying claim to the source's storage.
    m.block = nullptr;
    m.renderData = nullptr;
    m.morphFrames = nullptr;
    m.polyCount = int16_t(count);
    m.vertexCount = int16_t(4 * count);
    // All fragments are quads, so the triangle counts drop to 0: two textured quads and three
    // textured triangles become 17 textured quads.
    m.texturedQuads = int16_t(4 * source->texturedQuads + 3 * source->texturedTris);
    m.texturedTris = 0;
    m.plainQuads = int16_t(4 * source->plainQuads + 3 * source->plainTris);
    m.plainTris = 0;
    // The offsets must follow the order and sizes used for the allocation above.
    m.polys = reinterpret_cast<MODEL_POLY*>(at);
    m.colours = reinterpret_cast<uint32_t(*)[4]>(at + polyBytes);
    m.vertices = reinterpret_cast<MODEL_VERTEX*>(at + polyBytes + colourBytes);
    d->motion = reinterpret_cast<SHATTER_MOTION*>(at + polyBytes + colourBytes + vertexBytes);

    // 3. The quads first, then the triangles, each pass in model order.
    int32_t next = 0;
    // Each source polygon matches exactly one of the two passes, so `next` ends at count and the
    // arrays are filled without a gap.
    for (bool quads : {true, false})
        for (int32_t i = 0; i < source->polyCount; ++i) {
            const MODEL_POLY& p = source->polys[i];
            if (IsQuad(p) != quads) continue;
            CutPolygon(p, source->colours[i], d, next);
            next += quads ? 4 : 3;
        }

    // 4. Thrown away from the model's origin and upward (+y is down), spinning.
    for (int32_t f = 0; f < count; ++f) {
        const VECTOR3 c = FragmentCentre(m.polys[f]);
        const float length = VectorLength(c);
        // A fragment centred on the origin has no direction to fly in. The zero factor leaves it
        // just the lift.
        const float k = length > 0.0f ? 1.0f / length : 0.0f;
        float s[6];
        for (float& r : s) r = ks::gPresentationRandom.Unit();
        // Sideways the speed is 96 to 192 along the direction from the origin. A fragment straight
        // out on +x with a draw of 0.5 leaves at 144 in x and -192 in y.
        d->motion[f].velocity = {(s[0] * kThrowSpeed + kThrowSpeed) * k * c.x, s[1] * kThrowSpeed * k * c.y - kLift,
                                 (s[2] * kThrowSpeed + kThrowSpeed) * k * c.z};
        // Up to half a turn a second either way about each axis.
        d->motion[f].spin = {s[3] - 0.5f, s[4] - 0.5f, s[5] - 0.5f};
    }

    // 5. 6.
    d->age = 0.0f;
    // The fragments move in model space, so the axes must be the world's for gravity along +y to
    // pull straight down.
    object->body.matrix = gIdentityMatrix;
    object->renderFlags &= ~kClearedRenderFlags;
    object->onFrame = UpdateShatter;
    object->onDraw = DrawShatter;
    object->onFree = ForgetFragments;
    SetObjectNoCollision(object);
    SetDynamicModel(&m, true);
    return 1;
}

void UpdateShatter(WORLD_OBJECT* object)
{
    auto* d = static_cast<SHATTER_DATA*>(object->data);
    const float dt = gFrameDt;
    // The opacity is 255 at the start, 128 after 1 s and 0 shortly after 2 s. The clamp keeps
    // older fragments from going negative before the unsigned cast.
    const uint32_t fade = uint32_t(std::clamp(RoundHalfEven(255.0f - 127.0f * d->age), 0, 255));
    MODEL& m = d->fragments;
    for (int32_t f = 0; f < m.polyCount; ++f) {
        MODEL_POLY& p = m.polys[f];
        for (uint32_t& c : m.colours[f]) c = (c & 0x00FFFFFFu) | (fade << 24);
        SHATTER_MOTION& motion = d->motion[f];
        const MATRIX3 rx = TurnsRotationX(-motion.spin.x * dt);
        const MATRIX3 ry = TurnsRotationY(-motion.spin.y * dt);
        const MATRIX3 rz = TurnsRotationZ(-motion.spin.z * dt);
        // Taken before the loop moves any corner, so all four turn about the same point and the
        // fragment keeps its shape.
        const VECTOR3 centre = FragmentCentre(p);
        motion.velocity.y += kGravity * dt;
        for (MODEL_VERTEX* v : p.v) {
            // Rz Ry Rx (corner - centre): each row dotted with the vector.
            const VECTOR3 turned = WorldToLocal(rz, WorldToLocal(ry, WorldToLocal(rx, Pos(v) - centre)));
            const VECTOR3 moved = centre + turned + motion.velocity * dt;
            v->pos[0] = moved.x, v->pos[1] = moved.y, v->pos[2] = moved.z;
        }
    }
    // The environment colour dims along with the fragments: a channel of 128 gives 127 at full
    // opacity and 64 at half. Byte 3 stays 0.
    d->fadeColour = 0;
    for (int i = 0; i < 3; ++i) d->fadeColour |= (Byte(object->envColour, i) * fade / 256u) << (8 * i);
    d->age += dt;
    // Comes last because d and m point into the object's data, which must not be touched once the
    // object is destroyed.
    if (d->age > SHATTER_LIFETIME) DestroyObject(object);
}

void DrawShatter(WORLD_OBJECT* object)
{
    auto* d = static_cast<SHATTER_DATA*>(object->data);
    // The drawn flag is set only if the model got past culling. UpdateShatter does not look at it,
    // so fragments out of view still fall and expire.
    if (DrawModelCulled(&object->body.matrix, &object->body.pos, &d->fragments, d->fadeColour, object->envOffsetU,
                        object->envOffsetV, object->envScale, object->renderFlags, false))
        object->renderFlags |= OBJECT_RENDER_DRAWN;
}
