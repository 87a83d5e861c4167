/*
 * Simulates and draws a sheet of points joined by springs, kept row by row in one array. The grid
 * has to be allocated and then built before a swirl adds forces to its points and starts the
 * growth, which is what lets steps run. A step first moves the points with the forces gathered so
 * far and then gathers spring forces for the next one, so pushes travel through the sheet step by
 * step. Opacity ties the halves together: as a point fades, the springs it starts weaken and its
 * cells become transparent.
 */
#include "frontend/intro/logo_cloth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/frame_clock.h"
#include "physics/projection.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"

// Points into gClothStore, so it has to be set again whenever that vector is refilled.
CLOTH_PARTICLE* gIntroCloth = nullptr;
int32_t gIntroClothColumns = 0, gIntroClothRows = 0, gIntroClothCount = 0;
float gIntroClothSpacing = 0.0f;
float gIntroClothDiagonal = 0.0f;
float gIntroClothStiffness = 0.0f;
float gIntroClothGrowth = 0.0f;
// Neither StepLogoCloth nor DrawLogoCloth tests this; acting on it is left to the callers.
int32_t gIntroClothVisible = 0;

namespace {

std::vector<CLOTH_PARTICLE> gClothStore;

// No bounds check: a column of -1 lands on the last point of the row above.
CLOTH_PARTICLE& At(int32_t row, int32_t column) { return gIntroCloth[row * gIntroClothColumns + column]; }

float DiagonalOf(float spacing) { return std::sqrt(2.0f * spacing * spacing); }

} // namespace

void AllocLogoCloth(int32_t columns, int32_t rows, float stiffness)
{
    gClothStore.assign(size_t(columns) * size_t(rows), CLOTH_PARTICLE{});
    gIntroCloth = gClothStore.data();
    gIntroClothColumns = columns;
    gIntroClothRows = rows;
    gIntroClothCount = columns * rows;
    gIntroClothStiffness = stiffness;
    gIntroClothGrowth = 0.0f;
    gIntroClothVisible = 0;
}

void FreeLogoCloth()
{
    gClothStore.clear();
    gClothStore.shrink_to_fit();
    gIntroCloth = nullptr;
    gIntroClothColumns = gIntroClothRows = gIntroClothCount = 0;
    gIntroClothVisible = 0;
    gIntroClothGrowth = 0.0f;
}

// Needs at least two columns, since the width is divided by the gaps between them. With 49 columns
// the spacing is 450 / 48 = 9.375, and column 0 lies 24 gaps left of the centre, at x = -225.
void BuildLogoCloth()
{
    gIntroClothGrowth = 0.0f;
    gIntroClothSpacing = LOGO_CLOTH_WIDTH / float(gIntroClothColumns - 1);
    gIntroClothDiagonal = DiagonalOf(gIntroClothSpacing);
    const int32_t midColumn = gIntroClothColumns / 2, midRow = gIntroClothRows / 2;
    for (int32_t r = 0; r < gIntroClothRows; ++r) {
        for (int32_t c = 0; c < gIntroClothColumns; ++c) {
            CLOTH_PARTICLE& p = At(r, c);
            p = CLOTH_PARTICLE{};
            p.position = {kLogoClothCentre.x + float(c - midColumn) * gIntroClothSpacing,
                          kLogoClothCentre.y + float(r - midRow) * gIntroClothSpacing, kLogoClothCentre.z};
            p.alpha = 1.0f;
            p.forceScale = 1.0f;
        }
    }
}

// Forces add up, so several swirls before one step combine. For radius 100, a point 75 away gets
// 0.01 * (1 - 25 / 50) = 0.005 as its scale. The growth is set even if no point is in reach.
void ApplyClothVortex(VECTOR3 centre, float radius, VECTOR3 axis)
{
    gIntroClothGrowth = gIntroClothSpacing * 0.1f;
    const float half = radius / 2.0f;
    for (int32_t i = 0; i < gIntroClothCount; ++i) {
        CLOTH_PARTICLE& p = gIntroCloth[i];
        VECTOR3 d{p.position.x - centre.x, p.position.y - centre.y, p.position.z - centre.z};
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        // A radius of 0 skips every point here, which also keeps the division by half away from
        // zero.
        if (!(squared < radius * radius)) continue;
        const float dist = std::sqrt(squared);
        float scale = 0.01f;
        if (dist > half) scale *= 1.0f - (dist - half) / half;
        d = {d.x * scale, d.y * scale, d.z * scale};
        p.force.x += d.y * axis.z - d.z * axis.y;
        p.force.y += d.z * axis.x - d.x * axis.z;
        p.force.z += d.x * axis.y - d.y * axis.x;
    }
}

void ClothSpring(CLOTH_PARTICLE& a, CLOTH_PARTICLE& b, bool diagonal)
{
    const VECTOR3 d{b.position.x - a.position.x, b.position.y - a.position.y, b.position.z - a.position.z};
    float s[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    std::sort(s, s + 3);
    // Estimates the length without a square root: the longest axis plus a quarter of the other
    // two. Offsets 3, 4, 0 give 4.75 where the exact length is 5.
    const float length = s[2] + 0.25f * (s[1] + s[0]);
    if (!(length > 0.0f)) return;
    const float rest = diagonal ? gIntroClothDiagonal : gIntroClothSpacing;
    const float k = a.alpha * gIntroClothStiffness;
    // Above 1 when the spring is shorter than its rest length, which turns the force round and
    // pushes the ends apart. At twice the rest length it is 0.5, so a is pulled by half of d times
    // k and b by the same amount the other way.
    const float stretch = rest / length;
    const VECTOR3 f{(d.x - d.x * stretch) * k, (d.y - d.y * stretch) * k, (d.z - d.z * stretch) * k};
    a.force.x += f.x;
    a.force.y += f.y;
    a.force.z += f.z;
    b.force.x -= f.x;
    b.force.y -= f.y;
    b.force.z -= f.z;
}

void StepLogoCloth()
{
    if (gIntroClothGrowth == 0.0f || !gIntroCloth) return;
    const float dt = gFrameDt;
    for (int32_t i = 0; i < gIntroClothCount; ++i) {
        CLOTH_PARTICLE& p = gIntroCloth[i];
        const float k = 1.0f - dt * p.damping;
        const VECTOR3 old = p.velocity;
        // The force goes into the velocity without dt, so each step applies it in full and a
        // different step length changes how stiff the sheet behaves.
        p.velocity = {(p.forceScale * p.force.x + old.x) * k, (p.forceScale * p.force.y + old.y) * k,
                      (p.forceScale * p.force.z + old.z) * k};
        p.force = {0.0f, 0.0f, 0.0f};
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.position.z += p.velocity.z * dt;
        p.velocityChange = {p.velocity.x - old.x, p.velocity.y - old.y, p.velocity.z - old.z};
        p.alpha -= (std::fabs(p.velocity.x) + std::fabs(p.velocity.y) + std::fabs(p.velocity.z)) * 0.015f * dt;
        p.alpha -= ks::gPresentationRandom.Unit() * 0.5f * dt;
        // Clamping to exactly 0 matters: the spring loop and the drawing compare with 0.0f to drop
        // faded points.
        p.alpha = std::max(p.alpha, 0.0f);
    }
    // Runs after all points have moved, so every spring sees positions of the same step. Each
    // point starts springs to the right, down and along both diagonals, which visits no pair
    // twice. The last row and column start none and are only pulled as far ends.
    for (int32_t r = 0; r + 1 < gIntroClothRows; ++r) {
        for (int32_t c = 0; c + 1 < gIntroClothColumns; ++c) {
            CLOTH_PARTICLE& p = At(r, c);
            if (p.alpha == 0.0f) continue;
            ClothSpring(p, At(r, c + 1), false);
            ClothSpring(p, At(r + 1, c), false);
            ClothSpring(p, At(r + 1, c + 1), true);
            if (c > 0) ClothSpring(p, At(r + 1, c - 1), true);
        }
    }
    // Grown after the springs, so the new lengths count from the next step. The diagonal is
    // derived again to stay in proportion.
    gIntroClothSpacing += gIntroClothGrowth * dt;
    gIntroClothDiagonal = DiagonalOf(gIntroClothSpacing);
}

void DrawLogoCloth()
{
    if (!gIntroCloth) return;
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    gDrawState.fogEnable = 0;
    gDrawState.depthTest = 1;
    SelectTexturePage(LOGO_CLOTH_PAGE);
    const float du = 1.0f / float(gIntroClothColumns - 1), dv = 1.0f / float(gIntroClothRows - 1);
    // Goes round the cell's edge, as a fan needs; a zigzag order would make the triangles overlap.
    static const int32_t kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};   // row, column steps
    for (int32_t r = 0; r + 1 < gIntroClothRows; ++r) {
        for (int32_t c = 0; c + 1 < gIntroClothColumns; ++c) {
            if (At(r, c).alpha == 0.0f && At(r, c + 1).alpha == 0.0f && At(r + 1, c + 1).alpha == 0.0f &&
                At(r + 1, c).alpha == 0.0f)
                continue;
            DrawVertex quad[4] = {};
            for (int k = 0; k < 4; ++k) {
                const int32_t row = r + kCorner[k][0], column = c + kCorner[k][1];
                const CLOTH_PARTICLE& p = At(row, column);
                SCREEN_POINT s;
                ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &p.position, &s, 0.0f);
                quad[k].x = s.x;
                quad[k].y = s.y;
                quad[k].z = s.depth;
                quad[k].w = s.rhw;
                // Relies on alpha staying within 0..1: 0.5 becomes 127 in the top byte, over
                // white.
                quad[k].colour = (uint32_t(int(p.alpha * 255.0f)) << 24) | 0x00FFFFFFu;
                quad[k].u = float(column) * du;
                quad[k].v = float(row) * dv;
            }
            DrawPrimitives(quad, PRIM_FAN, 4, nullptr);
        }
    }
    SwitchBlendPreset(0);
    gDrawState.alphaReference = 128;
}
