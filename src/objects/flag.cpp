/*
 * Animates and draws a rectangular cloth as a grid of points displaced by sine waves. InitFlag
 * draws random starting phases, allocates the grid, screen vertices and indices, and fills in the
 * texture coordinates and triangles, which then stay fixed. DrawFlag projects the grid into the
 * screen vertices and marks the object as drawn; UpdateFlag works only on an object so marked,
 * rebuilding the grid and shading and moving the phases on. FreeFlag also has to cope with an
 * InitFlag that stopped half way.
 */
#include "objects/flag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "level/visiboxes.h"
#include "physics/physics_step.h"
#include "physics/projection.h"
#include "platform/random.h"
#include "render/primitives.h"
#include "race/session_state.h"
#include "scene/effect_polys.h"
#include "scene/sphere_tree.h"

// Replace these two as a pair: FreeFlag hands each block to whatever gFlagFree holds at that
// moment.
void* (*gFlagAlloc)(size_t bytes) = std::malloc;
void (*gFlagFree)(void* block) = std::free;

namespace {

constexpr int32_t kDefaultPage = 6, kLevel11Page = 2, kLevel11 = 11;
// Reaches the whole cloth from its corner at body.pos: the far point lies 405 along and 270 up,
// and with the largest ripple (5 each way) and wave (30) it is about 495 away.
constexpr float kViewRadius = 500.0f;
constexpr float kStepSeconds = 8.0f / 1000.0f;
// A quarter turn per column, so the nine steps across the cloth span two and a quarter waves.
constexpr float kColumnStep = 5.0f * kPi / 10.0f, kRowStep = 5.0f * kPi / 7.0f;
constexpr float kGustStep = 0.43633232f, kWaveRowStep = 0.2617994f;
constexpr float kWaveRate = 4.363323f, kRowRate = 1.7453293f, kGustRate = 3.403392f;

FLAG_DATA* FlagOf(WORLD_OBJECT* o) { return static_cast<FLAG_DATA*>(o->data); }

float RandomPhase() { return ks::gPresentationRandom.Unit() * kTwoPi; }

// Puts each point on the flat cloth and zeroes its wave. InitFlag needs this too, because the
// first DrawFlag comes before any UpdateFlag has passed its drawn test.
void RestGrid(const WORLD_OBJECT* o, FLAG_DATA* f)
{
    const VECTOR3 right = MatrixRow(o->body.matrix, 0), up = MatrixRow(o->body.matrix, 1);
    for (int32_t r = 0; r < FLAG_ROWS; ++r)
        for (int32_t c = 0; c < FLAG_COLUMNS; ++c)
            f->grid[r * FLAG_COLUMNS + c] = {
                o->body.pos + right * (float(c) * FLAG_SPACING) + up * (float(r) * FLAG_SPACING), 0.0f};
}

float Wave(const FLAG_DATA* f, int32_t r, int32_t c) { return f->grid[r * FLAG_COLUMNS + c].wave; }

} // namespace

int InitFlag(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    // 1. The handlers first, so that a refusal frees what was made.
    object->onFrame = UpdateFlag;
    object->onDraw = DrawFlag;
    object->onFree = FreeFlag;
    FLAG_DATA* f = FlagOf(object);
    *f = FLAG_DATA{};

    // 2.
    const bool level11 = gSession.levelIndex == kLevel11;
    f->columns = FLAG_COLUMNS;
    f->rows = FLAG_ROWS;
    f->vertexCount = FLAG_VERTEX_COUNT;
    f->indexCount = FLAG_INDEX_COUNT;
    f->spacing = FLAG_SPACING;
    f->texturePage = level11 ? kLevel11Page : kDefaultPage;
    // Only 0x4000 to 0x403F pick a page: 0x4005 gives 5, while a plain 0 gives -0x4000 and keeps
    // the default.
    const int32_t pick = ObjectRecordParam(record, 3) - FLAG_PAGE_TAG;
    if (pick >= 0 && pick < 64) f->texturePage = pick;

    // 3. The third draw is not used.
    f->wavePhase = RandomPhase();
    f->rowPhase = RandomPhase();
    // gustPhase takes the fourth number; dropping this call would shift it and whatever draws from
    // gPresentationRandom afterwards.
    RandomPhase();
    f->gustPhase = RandomPhase();

    // 4.
    f->grid = static_cast<FLAG_VERTEX*>(gFlagAlloc(sizeof(FLAG_VERTEX) * FLAG_VERTEX_COUNT));
    f->vertices = static_cast<DrawVertex*>(gFlagAlloc(sizeof(DrawVertex) * FLAG_VERTEX_COUNT));
    f->indices = static_cast<uint16_t*>(gFlagAlloc(sizeof(uint16_t) * FLAG_INDEX_COUNT));
    // Returning 0 leaves any block already obtained in its pointer, and the others null, for
    // FreeFlag to sort out.
    if (!f->grid || !f->vertices || !f->indices) return 0;

    // 5.
    RestGrid(object, f);
    const float baseU = level11 ? 0.0f : 64.0f, baseV = level11 ? 198.0f : 128.0f;
    for (int32_t r = 0; r < FLAG_ROWS; ++r)
        for (int32_t c = 0; c < FLAG_COLUMNS; ++c) {
            DrawVertex& v = f->vertices[r * FLAG_COLUMNS + c];
            v = DrawVertex{};
            v.colour = 0xFFFFFFu;
            // Spreads 73 texels over the 9 column gaps and 49 over the 6 row gaps, so the default
            // page's last column lands on texel 64 + 73 = 137.
            v.u = (baseU + 73.0f * float(c) / 9.0f) / 256.0f;
            v.v = (baseV + 49.0f * float(r) / 6.0f) / 256.0f;
        }
    uint16_t* out = f->indices;
    for (int32_t r = 0; r < FLAG_ROWS - 1; ++r)
        for (int32_t c = 0; c < FLAG_COLUMNS - 1; ++c) {
            const auto n = uint16_t(r * FLAG_COLUMNS + c);
            const uint16_t right = uint16_t(n + 1), below = uint16_t(n + FLAG_COLUMNS), across = uint16_t(n + FLAG_COLUMNS + 1);
            const uint16_t odd[6] = {n, right, below, right, across, below};
            const uint16_t even[6] = {n, right, across, n, across, below};
            // Diagonals alternate like a chessboard and meet at shared corners: cell (0,0) splits
            // along 0-11 and cell (0,1) along 2-11.
            const uint16_t* tri = ((r ^ c) & 1) ? odd : even;
            out = std::copy(tri, tri + 6, out);
        }

    // 6.
    const VECTOR3& p = object->body.pos;
    const float box[6] = {p.x - 300, p.x + 300, p.y - 100, p.y + 100, p.z - 300, p.z + 300};
    f->zoneMask = GetVisiboxMask(box);
    return 1;
}

void UpdateFlag(WORLD_OBJECT* object)
{
    if (!(object->renderFlags & OBJECT_RENDER_DRAWN)) return;
    FLAG_DATA* f = FlagOf(object);
    const float dt = float(gStepsThisFrame) * kStepSeconds;

    // 1. 2. From the rest positions; the pole column never moves.
    RestGrid(object, f);
    const VECTOR3 right = MatrixRow(object->body.matrix, 0), up = MatrixRow(object->body.matrix, 1);
    const VECTOR3 look = MatrixRow(object->body.matrix, 2);
    // p restarts from a in each row, a and b advance once per row, but g runs on from row to row,
    // so the gust differs along the whole grid.
    float a = f->wavePhase, b = f->rowPhase, g = f->gustPhase;
    for (int32_t r = 0; r < FLAG_ROWS; ++r) {
        const float s = std::sin(b);
        float p = a;
        for (int32_t c = 1; c < FLAG_COLUMNS; ++c) {
            FLAG_VERTEX& v = f->grid[r * FLAG_COLUMNS + c];
            // The gust factor lies in 5..15 and the two sines add up to at most 2 either way, so w
            // stays within 30 units of the rest plane.
            const float w = (std::fabs(std::sin(g)) * 10.0f + 5.0f) * (std::sin(p) + s);
            const float ripple = 5.0f * std::sin(p);
            v.wave = w;
            v.position = v.position + look * w + up * ripple + right * ripple;
            p += kColumnStep;
            g += kGustStep;
        }
        b += kRowStep;
        a += kWaveRowStep;
    }

    // 3.
    f->wavePhase += kWaveRate * dt;
    f->rowPhase += kRowRate * dt;
    f->gustPhase += kGustRate * dt;

    // 4. The inner points by the local slope; the border stays as it is.
    for (int32_t r = 1; r < FLAG_ROWS - 1; ++r)
        for (int32_t c = 1; c < FLAG_COLUMNS - 1; ++c) {
            // Uses the neighbours on all four sides, which is why the loops skip the border; its
            // vertices keep the white set in InitFlag.
            const float slope = Wave(f, r - 1, c) - Wave(f, r + 1, c) + Wave(f, r, c - 1) - Wave(f, r, c + 1);
            // Works out as 160 plus three times the slope: 10 gives grey 190, and -60 gives -20,
            // clamped to 0.
            const int32_t grey = std::clamp(160 - int32_t(std::trunc(-3.0f * slope)), 0, 255);
            f->vertices[r * FLAG_COLUMNS + c].colour = uint32_t(grey) * 0x010101u;
        }
}

void DrawFlag(WORLD_OBJECT* object)
{
    FLAG_DATA* f = FlagOf(object);
    float depth = 0.0f;
    // The drawn mark is set only past both tests, so a flag rejected here does not ask UpdateFlag
    // for work.
    if ((f->zoneMask & gCameraVisiboxMask) || !TestSphereInView(&object->body.pos, &depth, kViewRadius)) return;
    object->renderFlags |= OBJECT_RENDER_DRAWN;
    for (int32_t i = 0; i < FLAG_VERTEX_COUNT; ++i) {
        SCREEN_POINT s;
        ProjectToScreen(&f->grid[i].position, &s);
        // Only the position fields change per view; colour and texture coordinates persist from
        // UpdateFlag and InitFlag.
        DrawVertex& v = f->vertices[i];
        v.x = s.x;
        v.y = s.y;
        v.z = s.depth;
        v.w = s.rhw;
    }
    SelectTexturePage(f->texturePage);
    DrawPrimitives(f->vertices, PRIM_TRIANGLES, FLAG_INDEX_COUNT, f->indices);
}

void FreeFlag(WORLD_OBJECT* object)
{
    FLAG_DATA* f = FlagOf(object);
    if (!f) return;
    if (f->grid) gFlagFree(f->grid);
    if (f->vertices) gFlagFree(f->vertices);
    if (f->indices) gFlagFree(f->indices);
    // Cleared so that a second call finds nothing left to free.
    f->grid = nullptr;
    f->vertices = nullptr;
    f->indices = nullptr;
}
