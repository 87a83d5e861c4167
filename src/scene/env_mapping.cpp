/*
 * Computes texture coordinates that follow the surface normal for the shiny layer of a model. A
 * setter first stores colour, page, offsets and either a matrix or a plain scale in the shared
 * globals. The matrix ways turn normals into coordinates through gEnvMatrix; the static way leaves
 * that matrix alone, and the EnvMapModelStatic functions then write coordinates and colours into
 * the model's vertices. Each setter overwrites the state of the one before, so a model's setter
 * has to run just before that model is handled.
 */
#include "scene/env_mapping.h"

#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "level/world_file.h"
#include "platform/maths.h"
#include "race/race_services.h"
#include "scene/view_state.h"

uint32_t gEnvColour = 0;
MATRIX3 gEnvMatrix = {};
float gEnvOffsetU = 0.5f;
float gEnvOffsetV = 0.5f;
float gEnvScale = 0.5f;
int16_t gEnvPage = 82;

constexpr int16_t kStillEnvPage = 82;
constexpr int16_t kRollingEnvPage = 83;

static uint32_t EnvColour(uint32_t colour) { return gRenderOptions.greyScale ? GreyColour(colour) : colour; }

// Scales columns 0 and 1 of gEnvMatrix by scale / 2 and stores the offsets.
static void FinishEnvMatrix(int16_t page, float offsetU, float offsetV, float scale)
{
    gEnvPage = page;
    // A unit normal gives products from -1 to 1; half the scale plus the 0.5 below maps them to
    // 0..1 at scale 1 and offset 0, or to 0.25..0.75 at scale 0.5. The matrix is scaled in place,
    // so it must be freshly built before each call.
    const float half = scale * 0.5f;
    for (int i = 0; i < 3; ++i) {
        gEnvMatrix.m[i][0] *= half;
        gEnvMatrix.m[i][1] *= half;
    }
    gEnvOffsetU = offsetU + 0.5f;
    gEnvOffsetV = offsetV + 0.5f;
}

void SetEnvMatrixFromCamera(const VECTOR3* position, const MATRIX3* matrix, float offsetU, uint32_t colour,
                            float offsetV, float scale)
{
    gEnvColour = EnvColour(colour);
    if (!gRenderOptions.envMapping) return;
    const VECTOR3 toModel = *position - gViewEye;
    const float length = std::sqrt(DotProduct(toModel, toModel));
    // A model exactly at the eye has no line of sight: take the view's look axis.
    const VECTOR3 d = length > 0.0f ? toModel * (1.0f / length) : MatrixRow(gViewCameraMatrix, 2);
    const VECTOR3 side = MatrixRow(gViewCameraMatrix, 0);
    const VECTOR3 c1 = CrossProduct(d, side);
    const VECTOR3 c0 = CrossProduct(c1, d);
    const VECTOR3 columns[3] = {c0, c1, d};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) gEnvMatrix.m[i][j] = DotProduct(MatrixRow(*matrix, i), columns[j]);
    FinishEnvMatrix(kStillEnvPage, offsetU, offsetV, scale);
}

void SetEnvStatic(uint32_t colour, float offsetU, float offsetV, float scale)
{
    gEnvColour = EnvColour(colour);
    gEnvPage = kStillEnvPage;
    gEnvScale = scale * 0.5f;
    gEnvOffsetU = offsetU + 0.5f;
    gEnvOffsetV = offsetV + 0.5f;
}

void SetEnvMatrixFromRotation(const MATRIX3* B, const MATRIX3* A, uint32_t colour, float offsetU, float offsetV,
                              float scale)
{
    gEnvColour = EnvColour(colour);
    if (!gRenderOptions.envMapping) return;
    // The quarter turn about the vertical axis.
    const float a = 0.25f * kTwoPi;
    const float c = std::cos(a), s = std::sin(a);
    // Sends x to +z and z to -x. It acts between the model matrix and the rolling rotation, so the
    // order of the two products below matters.
    const MATRIX3 quarter = {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
    MATRIX3 turned;
    MultiplyMatrix(B, &quarter, &turned);
    MultiplyMatrix(&turned, A, &gEnvMatrix);
    FinishEnvMatrix(kRollingEnvPage, offsetU, offsetV, scale);
}

// The environment coordinates of one vertex from the eye and the up axis.
static void EnvCoordinates(MODEL_VERTEX& v, const VECTOR3& eye, const VECTOR3& up)
{
    VECTOR3 e = VECTOR3{v.pos[0], v.pos[1], v.pos[2]} - eye;
    e = e * (1.0f / std::sqrt(DotProduct(e, e)));
    // a points sideways across the line of sight, and e x a is the part of up perpendicular to it.
    // A normal pointing straight at the eye gives zero for both products and lands on the offsets,
    // the middle of the map by default.
    const VECTOR3 a = CrossProduct(up, e);
    const VECTOR3 n = {v.normal[0], v.normal[1], v.normal[2]};
    v.envU = DotProduct(a, n) * gEnvScale + gEnvOffsetU;
    v.envV = DotProduct(CrossProduct(e, a), n) * gEnvScale + gEnvOffsetV;
}

void EnvMapModelStatic(MODEL* model, const VECTOR3* eye, const VECTOR3* up)
{
    for (int k = 0; k < model->vertexCount; ++k) {
        MODEL_VERTEX& v = model->vertices[k];
        EnvCoordinates(v, *eye, *up);
        v.colour = gEnvColour;
    }
}

static uint32_t LitChannel(uint32_t base, int32_t light)
{
    // The sum is taken in signed 64 bits so that negative light cannot wrap around: 50 with -80
    // gives 0, and 200 with 100 gives 255.
    return uint32_t(std::clamp<int64_t>(int64_t(base) + light, 0, 255));
}

void EnvMapModelStaticLit(MODEL* model, const VECTOR3* eye, const VECTOR3* up)
{
    const uint32_t r = (gEnvColour >> 16) & 0xFF, g = (gEnvColour >> 8) & 0xFF, b = gEnvColour & 0xFF;
    for (int k = 0; k < model->vertexCount; ++k) {
        MODEL_VERTEX& v = model->vertices[k];
        EnvCoordinates(v, *eye, *up);
        // The base comes from gEnvColour and not from the vertex, so repeated calls do not pile up
        // light.
        v.colour = (v.colour & 0xFF000000u) | (LitChannel(r, v.lightRed) << 16) | (LitChannel(g, v.lightGreen) << 8) |
                   LitChannel(b, v.lightBlue);
    }
}
