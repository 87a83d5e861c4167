/*
 * Turns a fixed table of lights into integer colour sums on model vertices, in three stages that
 * must run in order. UpdateLights first blinks the flickering lights, sorts the lit ones into a
 * world list and a model list, and derives their bounds and factors. CollectLightsForBox then
 * narrows the model list to the lights that can touch one model. LightModelVertices or
 * LightModelAtPoint finally reads that gathered list, which the next gather overwrites, so a model
 * has to be lit before another one is gathered.
 */
#include "scene/dynamic_lights.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "level/level_info.h"
#include "level/models.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "scene/scene_services.h"

// The lists below hold pointers into this table, so edits to a listed record show at once, but a
// light joins or leaves a list only at a rebuild.
LIGHT gLights[LIGHT_COUNT];
LIGHT* gWorldLightList[LIGHT_COUNT];
int16_t gWorldLightCount = 0;
LIGHT* gModelLightList[LIGHT_COUNT];
int16_t gModelLightCount = 0;
int16_t gActiveLightCount = 0;
LIGHT* gGatheredLights[LIGHT_COUNT];
uint8_t gGatheredLightInside[LIGHT_COUNT];
int16_t gGatheredLightCount = 0;
double gLightFlickerClock = 0.0;

constexpr int32_t kFlickerSound = 17;

LIGHT* AllocLightSlot()
{
    // The scan reserves nothing: until the caller writes non-zero flags, a second call returns the
    // same record.
    for (LIGHT& light : gLights)
        if (light.flags == 0) return &light;
    return nullptr;
}

void ComputeLightDerivedFields(LIGHT* light)
{
    light->reachSq = light->reach * light->reach;
    light->bounds[0] = light->position.x - light->reach;
    light->bounds[1] = light->position.x + light->reach;
    light->bounds[2] = light->position.y - light->reach;
    light->bounds[3] = light->position.y + light->reach;
    light->bounds[4] = light->position.z - light->reach;
    light->bounds[5] = light->position.z + light->reach;
    // A width of 90 gives factor 2, so the cone term 1 + (cos - 1) * 2 reaches 0 at cos 0.5, which
    // is 60 degrees off the beam. Width 0 gives infinity, which LightWeight handles.
    light->coneFactor = 180.0f / light->coneWidth;
}

void ClearLightFlickerFlags()
{
    // LIGHT_OFF is left alone, so a light caught in its dark phase stays dark.
    for (LIGHT& light : gLights) light.flags &= uint8_t(~LIGHT_FLICKER);
}

int16_t UpdateLights()
{
    if (!gRenderOptions.dynamicLights) return gActiveLightCount;
    gWorldLightCount = 0;
    gModelLightCount = 0;
    gActiveLightCount = 0;

    // Flicker steps at 60 a second of frame time, whatever the frame rate. A
    // paused frame (0) runs none and draws nothing.
    int64_t steps = 0;
    // A NaN fails the first test and an infinity the second; neither could be converted to a step
    // count. At a frame time of 0.02 the clock gains 1.2, so one step runs and 0.2 is carried to
    // the next frame.
    if (gFrameDt > 0.0f && std::isfinite(gFrameDt)) {
        gLightFlickerClock += double(gFrameDt) * 60.0;
        steps = int64_t(gLightFlickerClock);
        gLightFlickerClock -= double(steps);
    }
    for (int64_t step = 0; step < steps; ++step)
        for (LIGHT& light : gLights) {
            if (!(light.flags & LIGHT_FLICKER)) continue;
            const int r = ks::gPresentationRandom.Next();
            const int divisor = light.flickerDivisor ? light.flickerDivisor : 1;
            // The divisor was raised from 0 to 1 above because a remainder by 0 is undefined; 1
            // toggles on every step.
            if (r % divisor != 0) continue;
            // The flicker bit stays set, so toggling can't bring the flags to 0 and free the
            // record.
            light.flags ^= LIGHT_OFF;
            PlaySound3D(kFlickerSound, 0, light.position.x, light.position.y, light.position.z, nullptr, 22050, 127);
        }

    for (LIGHT& light : gLights) {
        if (light.flags == 0) continue;
        // Counted before the off test, so a light in its dark phase still counts as in use
        // although neither list holds it.
        ++gActiveLightCount;
        if (light.flags & LIGHT_OFF) continue;
        if (light.flags & LIGHT_WORLD) gWorldLightList[gWorldLightCount++] = &light;
        if (light.flags & LIGHT_MODELS) gModelLightList[gModelLightCount++] = &light;
        ComputeLightDerivedFields(&light);
    }
    return gActiveLightCount;
}

static bool IsSpot(uint8_t kind) { return kind == LIGHT_SPOT || kind == LIGHT_SPOT_FACING; }

int16_t CollectLightsForBox(const VECTOR3* centre, const float* box, float radius)
{
    gGatheredLightCount = 0;
    if (!gRenderOptions.dynamicLights) return 0;
    for (int i = 0; i < gModelLightCount; ++i) {
        LIGHT* light = gModelLightList[i];
        const float* b = light->bounds;
        // The comparisons are strict, so boxes that merely touch still count as overlapping. This
        // cheap test spares most of the work below for distant lights.
        if (box[1] < b[0] || box[0] > b[1] || box[3] < b[2] || box[2] > b[3] || box[5] < b[4] || box[4] > b[5])
            continue;
        const VECTOR3 D = *centre - light->position;
        const float dist = std::sqrt(DotProduct(D, D));
        if (dist > radius + light->reach) continue;
        // A light inside the sphere skips the cone test: it may light part of the model whatever
        // its direction, and the distance could be 0, which the test divides by.
        if (IsSpot(light->kind) && dist > radius) {
            // The cone widened by the model's angular size.
            const VECTOR3 axis = MatrixRow(light->axes, 2);
            // With radius 10, distance 100 and cone width 90 the divisor is 0.1 + 0.5 = 0.6, so
            // the light is dropped at cos 0.4 or less, where the bare cone would end at 0.5. The
            // value serves as a test and is not kept as a weight.
            const float f = 1.0f + (DotProduct(D, axis) / dist - 1.0f) / (radius / dist + light->coneWidth / 180.0f);
            if (f <= 0.0f) continue;
        }
        uint8_t inside = 0;
        if (light->kind == LIGHT_SHADOW_BOX) {
            const float u = std::fabs(DotProduct(D, MatrixRow(light->axes, 0)));
            const float v = std::fabs(DotProduct(D, MatrixRow(light->axes, 2)));
            const float t = std::fabs(DotProduct(D, MatrixRow(light->axes, 1)));
            const float hx = float(light->red), hy = float(light->green), hz = float(light->blue);
            // The half extents grow by the radius to reject and shrink by it to accept whole. With
            // hx 50 and radius 10, u above 60 drops the box and u below 40 passes this axis;
            // anything between leaves the choice to the single vertices.
            if (u > hx + radius || v > hz + radius || t > hy + radius) continue;
            inside = (u < hx - radius && v < hz - radius && t < hy - radius) ? 1 : 0;
        }
        gGatheredLightInside[gGatheredLightCount] = inside;
        gGatheredLights[gGatheredLightCount++] = light;
    }
    return gGatheredLightCount;
}

// ---- Weights -------------------------------------------------------------------

int32_t LightWeight(const LIGHT& light, VECTOR3 toLight, const float* normal, VECTOR3 axis)
{
    const float d2 = DotProduct(toLight, toLight);
    // Written as a negated comparison so that a distance that is NaN is refused too.
    if (!(d2 < light.reachSq)) return -1;
    // At half the reach this is 1 - 0.25 = 0.75, a weight of 192; a colour of 200 then adds 200 *
    // 192 >> 8 = 150.
    float x = 1.0f - d2 / light.reachSq;
    const bool facing = normal && (light.kind == LIGHT_OMNI_FACING || light.kind == LIGHT_SPOT_FACING);
    if (facing) {
        const float nd = normal[0] * toLight.x + normal[1] * toLight.y + normal[2] * toLight.z;
        // This also refuses a point lying exactly on the light, before the division by its zero
        // distance.
        if (!(nd > 0.0f)) return -1;
        x *= nd / std::sqrt(d2);
    }
    if (IsSpot(light.kind)) {
        // cos of the angle off the beam, seen from the light towards the point.
        const float c = -DotProduct(axis, toLight) / std::sqrt(d2) - 1.0f;
        // A cone of width 0 (infinite factor) still lights its axis.
        const float s = c == 0.0f ? 1.0f : 1.0f + c * light.coneFactor;
        // A point exactly on a spot light makes c NaN through 0 / 0, and the negated test turns
        // that into -1.
        if (!(s > 0.0f)) return -1;
        x *= s;
    }
    return int32_t(std::nearbyint(x * 256.0f));
}

// The product is formed in 64 bits because a large colour times 256 can exceed 32. The shift
// rounds down, so colour -1 at weight 128 gives -1, not 0.
static int32_t Weighted(int32_t colour, int32_t w) { return int32_t((int64_t(colour) * w) >> 8); }

// Light sums saturate instead of overflowing; the drawers clamp them to 0..255.
static void AddSum(int32_t& sum, int32_t add)
{
    const int64_t s = int64_t(sum) + add;
    sum = int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

static void AddSums(MODEL_VERTEX& v, int32_t r, int32_t g, int32_t b)
{
    AddSum(v.lightRed, r);
    AddSum(v.lightGreen, g);
    AddSum(v.lightBlue, b);
}

static void SetSums(MODEL_VERTEX& v, int32_t r, int32_t g, int32_t b)
{
    v.lightRed = r;
    v.lightGreen = g;
    v.lightBlue = b;
}

// ---- Model lighting ---------------------------------------------------------------

void LightModelVertices(MODEL* model, const VECTOR3* position, const MATRIX3* matrix)
{
    // The vertices are not touched here, so sums from an earlier call remain in them.
    if (gGatheredLightCount <= 0) return;
    MODEL_VERTEX* const vertices = model->vertices;
    const int count = model->vertexCount;
    const int32_t shade = gLevelShadowBox;
    int shadowBoxes = 0;   // shadow boxes applied earlier in this call
    for (int i = 0; i < gGatheredLightCount; ++i) {
        const LIGHT& light = *gGatheredLights[i];
        const bool first = i == 0;
        // The light in the model's own frame, so that vertices are used as stored.
        const VECTOR3 P = WorldToLocal(*matrix, light.position - *position);
        if (light.kind <= LIGHT_SPOT_FACING) {
            // The beam axis has to be in the same frame as the vertices, or the cone would turn
            // with the model.
            const VECTOR3 axis = WorldToLocal(*matrix, MatrixRow(light.axes, 2));
            for (int k = 0; k < count; ++k) {
                MODEL_VERTEX& v = vertices[k];
                const VECTOR3 d = P - VECTOR3{v.pos[0], v.pos[1], v.pos[2]};
                const int32_t w = LightWeight(light, d, v.normal, axis);
                if (w < 0) {
                    // A vertex that the first light misses must still be zeroed, or the later
                    // lights would add to sums of an earlier call.
                    if (first) SetSums(v, 0, 0, 0);
                    continue;
                }
                const int32_t r = Weighted(light.red, w), g = Weighted(light.green, w), b = Weighted(light.blue, w);
                if (first) SetSums(v, r, g, b);
                else AddSums(v, r, g, b);
            }
        } else if (light.kind == LIGHT_SHADOW_BOX) {
            const VECTOR3 a0 = WorldToLocal(*matrix, MatrixRow(light.axes, 0));
            const VECTOR3 a1 = WorldToLocal(*matrix, MatrixRow(light.axes, 1));
            const VECTOR3 a2 = WorldToLocal(*matrix, MatrixRow(light.axes, 2));
            const float hx = float(light.red), hy = float(light.green), hz = float(light.blue);
            auto inside = [&](const MODEL_VERTEX& v) {
                const VECTOR3 t = VECTOR3{v.pos[0], v.pos[1], v.pos[2]} - P;
                // Rows 0, 2 and 1 pair with red, blue and green as half extents. The faces count
                // as inside here, while LightModelAtPoint excludes them.
                return std::fabs(DotProduct(t, a0)) <= hx && std::fabs(DotProduct(t, a2)) <= hz &&
                       std::fabs(DotProduct(t, a1)) <= hy;
            };
            const bool whole = gGatheredLightInside[i] != 0;
            for (int k = 0; k < count; ++k) {
                MODEL_VERTEX& v = vertices[k];
                if (first) {
                    if (whole || inside(v)) {
                        SetSums(v, shade, shade, shade);
                        // The mark lives in the vertex and outlasts the call, so the first light
                        // writes it either way, 1 or 0.
                        v.shadowMark = 1;
                    } else {
                        SetSums(v, 0, 0, 0);
                        v.shadowMark = 0;
                    }
                } else if (whole) {
                    // Before any box has been applied in this call the marks are leftovers and are
                    // ignored; afterwards a marked vertex is skipped. With a shade of -40, a
                    // vertex in two boxes gets -40, not -80.
                    if (shadowBoxes == 0 || v.shadowMark == 0) {
                        AddSums(v, shade, shade, shade);
                        v.shadowMark = 1;
                    }
                } else {
                    // The first box of the call clears the old mark of each vertex before testing
                    // it; later boxes trust the mark.
                    if (shadowBoxes == 0) v.shadowMark = 0;
                    else if (v.shadowMark) continue;
                    if (inside(v)) {
                        AddSums(v, shade, shade, shade);
                        v.shadowMark = 1;
                    }
                }
            }
            // Raised after the vertex loop, so all vertices of one box see the same count.
            ++shadowBoxes;
        }
    }
}

void LightModelAtPoint(MODEL* model, const VECTOR3* point)
{
    if (gGatheredLightCount <= 0) return;
    MODEL_VERTEX* const vertices = model->vertices;
    const int count = model->vertexCount;
    bool shadowMatched = false;
    for (int i = 0; i < gGatheredLightCount; ++i) {
        const LIGHT& light = *gGatheredLights[i];
        int32_t r = 0, g = 0, b = 0;
        const VECTOR3 d = light.position - *point;
        if (DotProduct(d, d) < light.reachSq) {
            if (light.kind <= LIGHT_SPOT_FACING) {
                // Without a normal the facing factor drops out, so facing kinds weigh like their
                // plain counterparts.
                const int32_t w = LightWeight(light, d, nullptr, MatrixRow(light.axes, 2));
                if (w >= 0) {
                    r = Weighted(light.red, w);
                    g = Weighted(light.green, w);
                    b = Weighted(light.blue, w);
                }
            } else if (light.kind == LIGHT_SHADOW_BOX && !shadowMatched) {
                const VECTOR3 t = *point - light.position;
                if (std::fabs(DotProduct(t, MatrixRow(light.axes, 0))) < float(light.red) &&
                    std::fabs(DotProduct(t, MatrixRow(light.axes, 2))) < float(light.blue) &&
                    std::fabs(DotProduct(t, MatrixRow(light.axes, 1))) < float(light.green)) {
                    r = g = b = gLevelShadowBox;
                    // Later boxes are skipped from here on, which keeps the shade from being added
                    // twice.
                    shadowMatched = true;
                }
            }
        }
        if (i == 0) {
            // Written even when the colour is 0, to replace the sums of an earlier call.
            for (int k = 0; k < count; ++k) SetSums(vertices[k], r, g, b);
        } else if (r || g || b) {
            for (int k = 0; k < count; ++k) AddSums(vertices[k], r, g, b);
        }
    }
}
