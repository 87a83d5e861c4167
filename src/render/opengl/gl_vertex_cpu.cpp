/*
 * Computes on the CPU what the vertex shader produces for one vertex: clip position, colours,
 * texture coordinates and fog. TransformVertexOnCpu picks the canvas, screen or world path from
 * the batch parameters and the sign of w. For lit model vertices it reads normal and light through
 * FetchVertexLight and, if the batch has a light list, replaces that light with the sum from
 * LightVertexOnCpu. The functions keep no state between calls. Rounding steps and their order
 * affect the resulting colours, so they must be kept in step with the shader.
 */
#include "render/opengl/gl_vertex_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
// Byte 0 is the lowest: for the word 0xFF000080, k = 0 gives 128/255 and k = 3 gives 1.
float Byte(uint32_t word, int k) { return float((word >> (8 * k)) & 0xFFu) / 255.0f; }
float Round(float x) { return std::floor(x + 0.5f); }  // the shader's floor(x + 0.5)

// out must not overlap a or b, because its elements are written while the inputs are still being
// read.
void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// Adds up the lights reaching point p with normal n. The sum has no upper limit here; callers
// clamp after adding the vertex colour. No light list gives zero.
LIGHT_SUM LightVertexOnCpu(const ks::VulkanModelParams& parameters, const float p[3], const float n[3]) {
    LIGHT_SUM sum{0, 0, 0};
    if (!parameters.lights) return sum;
    const uint32_t count = std::min<uint32_t>(LightCount(&parameters), glparams::kMaxGpuLights);
    bool boxDone = false;
    float result[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; i++) {
        const float* l = parameters.lights->data() + size_t(i) * glparams::kLightFloats;
        const float* l0 = l;
        const float* l1 = l + 4;
        const float* l2 = l + 8;
        const float delta[3] = {l0[0] - p[0], l0[1] - p[1], l0[2] - p[2]};
        const float type = l0[3];
        if (type == 4.0f) {
            // Only the first box that contains the point counts. The point is projected on the
            // box's three axes and compared with the extents in l2, which hold a colour for the
            // other types. The box adds the same amount to all three channels.
            if (boxDone) continue;
            const float q[3] = {-delta[0], -delta[1], -delta[2]};
            if (std::fabs(Dot3(q, l + 12)) <= l2[0] && std::fabs(Dot3(q, l + 16)) <= l2[1] &&
                std::fabs(Dot3(q, l + 20)) <= l2[2]) {
                const float amount = l[15];
                for (float& r : result) r += amount;
                boxDone = true;
            }
            continue;
        }
        const float s = Dot3(delta, delta);
        // l2[3] is the squared radius. The test is negated as a whole so that a NaN distance is
        // skipped too.
        if (!(s < l2[3] && l2[3] > 0.0f)) continue;
        // The falloff is linear in the squared distance: with a squared radius of 100, a light at
        // distance 5 gives 1 - 25/100 = 0.75.
        float amount = 1.0f - s / l2[3];
        // The lower bound keeps the divisions below finite when the light sits exactly on the
        // vertex.
        const float dist = std::sqrt(std::max(s, 1e-20f));
        if (type == 1.0f || type == 3.0f) amount *= std::max(0.0f, Dot3(delta, n)) / dist;
        // Types 2 and 3 narrow the light to a cone around l1. With l1[3] = 4, a cosine of 0.9
        // gives (0.9 - 1) * 4 + 1 = 0.6; on the axis the factor is 1. Type 3 applies the surface
        // angle as well.
        if (type == 2.0f || type == 3.0f) amount *= std::max(0.0f, (-Dot3(l1, delta) / dist - 1.0f) * l1[3] + 1.0f);
        // The amount is rounded to 1/256 steps and each light is floored before it is added: 0.75
        // becomes 192, and a channel of 101 adds floor(75.75) = 75. Summing first would give other
        // totals.
        const float m = std::nearbyint(amount * 256.0f);
        for (int k = 0; k < 3; k++) result[k] += std::floor(l2[k] * m / 256.0f);
    }
    sum.r = int32_t(result[0]);
    sum.g = int32_t(result[1]);
    sum.b = int32_t(result[2]);
    return sum;
}

// Gets a vertex's normal and light from the table, or the normal from its texture coordinates with
// zero light. It returns false when the index is outside the table. In the second mode index and
// tableSize are not written, so callers set them beforehand.
bool FetchVertexLight(const ks::VulkanModelParams& parameters, const DrawVertex& v, float normal[4], float light[4],
                      int64_t* index, uint64_t* tableSize) {
    if (IsNormalInUvParameters(&parameters)) {
        normal[0] = v.u;
        normal[1] = v.v;
        normal[2] = v.atlas[0];
        normal[3] = 0.0f;
        std::fill(light, light + 4, 0.0f);
        return true;
    }
    const uint64_t size = parameters.vertexLights ? parameters.vertexLights->size() / glparams::kVertexLightFloats : 0;
    const int64_t i = int64_t(-double(v.w)) - 1;
    *index = i;
    *tableSize = size;
    if (i < 0 || uint64_t(i) >= size) return false;
    const float* e = parameters.vertexLights->data() + size_t(i) * glparams::kVertexLightFloats;
    std::copy(e, e + 4, normal);
    std::copy(e + 4, e + 8, light);
    return true;
}

GL_TRANSFORMED_VERTEX TransformVertexOnCpu(const DrawVertex& v, const DrawBatch& batch, float canvasWidth,
                                           float canvasHeight) {
    GL_TRANSFORMED_VERTEX out{};
    float color[4], fog[4];
    for (int k = 0; k < 4; k++) {
        color[k] = Byte(v.colour, k);
        fog[k] = Byte(v.fog, k);
    }
    std::copy(color, color + 4, out.colour);
    out.uv[0] = v.u;
    out.uv[1] = v.v;
    std::copy(fog, fog + 4, out.fog);
    std::copy(v.atlas, v.atlas + 4, out.atlas);
    const ks::VulkanModelParams* params = batch.parameters;

    if (IsCanvasParameters(params)) {
        const float* c0 = params->data;
        const float* c1 = params->data + 4;
        // The shader's canvas nudge (gl_shaders.h): 1/64 pixel up and left.
        const float sx = 320.0f + (v.x + 0.5f - 320.0f) * c0[2] - 1.0f / 64.0f;
        const float sy = 240.0f + (v.y + 0.5f - 240.0f) * c0[3] - 1.0f / 64.0f;
        // The stored w is a reciprocal. The position is multiplied by its inverse here, and the
        // GPU's perspective division takes that out again, leaving the screen place intact while
        // texture coordinates interpolate in perspective. Zero counts as 1.
        const float w = v.w == 0.0f ? 1.0f : 1.0f / v.w;
        // c1[3] packs two switches: 2 or more takes the depth from z instead of the fixed 0.5, and
        // an odd whole part turns fog on. A value of 3 does both.
        const float depth = c1[3] >= 2.0f ? 1.0f - v.z : 0.5f;
        out.position[0] = (sx / canvasWidth * 2.0f - 1.0f) * w;
        out.position[1] = (1.0f - sy / canvasHeight * 2.0f) * w;
        out.position[2] = (2.0f * depth - 1.0f) * w;
        out.position[3] = w;
        // Canvas colours have red and blue in the opposite order, so the two channels are swapped.
        out.colour[0] = color[2];
        out.colour[2] = color[0];
        const float uScale = batch.texture ? c0[0] : 0.0f;
        const float vScale = batch.texture ? c0[1] : 0.0f;
        out.uv[0] = v.u * uScale;
        out.uv[1] = v.v * vScale;
        std::fill(out.atlas, out.atlas + 4, 0.0f);
        out.fog[0] = c1[0];
        out.fog[1] = c1[1];
        out.fog[2] = c1[2];
        out.fog[3] = std::fmod(c1[3], 2.0f) >= 1.0f ? 1.0f - fog[3] : 0.0f;
        return out;
    }

    if (v.w > 0.0f) {
        const float w = 1.0f / v.w;
        out.position[0] = (v.x / canvasWidth * 2.0f - 1.0f) * w;
        out.position[1] = (1.0f - v.y / canvasHeight * 2.0f) * w;
        // Depth runs backwards: z = 0 maps to 1 and z = 1 to -1, the same mapping as the canvas
        // path with its depth switch on.
        out.position[2] = (1.0f - 2.0f * v.z) * w;
        out.position[3] = w;
        return out;
    }

    const CameraUniforms* camera = batch.camera;
    if (!camera) throw std::runtime_error("OpenGL world draw without camera");
    float p[4] = {v.x, v.y, v.z, 1.0f};
    bool environment = camera->fogParams[2] != 0.0f;

    // A negative w marks a vertex that needs the model parameters. Without parameters, or with w =
    // 0, the position goes to the camera unchanged.
    if (params && v.w < 0.0f) {
        const float* model = params->data;
        float normal[4], light[4];
        int64_t index = 0;
        uint64_t size = 0;
        if (!FetchVertexLight(*params, v, normal, light, &index, &size)) {
            char text[256];
            std::snprintf(text, sizeof text, "OpenGL transform attribute %lld/%llu geometry %u mode %f pos %f,%f,%f",
                          (long long)index, (unsigned long long)size, batch.geometry, double(model[27]),
                          double(model[3]), double(model[7]), double(model[11]));
            throw std::runtime_error(text);
        }
        float lit[3] = {light[0], light[1], light[2]};
        const float deformation = model[44];
        // In deformation 3 the entry's light values hold the vertex position, so they must not be
        // used as a colour.
        if (deformation == 3.0f) std::fill(lit, lit + 3, 0.0f);
        if (LightCount(params) > 0) {
            // The lights are evaluated at the undeformed position, so this has to come before the
            // block that moves p.
            const LIGHT_SUM s = LightVertexOnCpu(*params, p, normal);
            lit[0] = float(s.r);
            lit[1] = float(s.g);
            lit[2] = float(s.b);
        }
        if (deformation == 3.0f) {
            p[0] = light[0];
            p[1] = light[1];
            p[2] = light[2];
        } else if (deformation == 1.0f || deformation == 2.0f) {
            const float* c = model + 40;
            const float r = model[43];
            const float dv[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            const float d = std::sqrt(Dot3(dv, dv));
            // At the exact centre there is no direction to move in, and the division by d would
            // fail.
            if (d != 0.0f) {
                float amount = 0.0f;
                if (deformation == 1.0f) {
                    // Deformation 1 pulls points inside radius r towards the centre. With r = 10,
                    // d = 6, model[45] = 0.5 and model[46] = 0.25, the smaller of 2 and 1.5 moves
                    // the point 1.5 inwards. Deformation 2 pushes points near distance r outwards
                    // instead.
                    if (d < r) amount = -std::min((r - d) * model[45], d * model[46]);
                } else {
                    amount = std::max(0.0f, (model[45] - std::fabs(r - d)) * model[46]);
                }
                for (int k = 0; k < 3; k++) p[k] += dv[k] * amount / d;
            }
        }
        // The scale applies to the position only; the fourth element stays 1, so the translation
        // is not scaled.
        const float s[4] = {p[0] * model[34], p[1] * model[34], p[2] * model[34], 1.0f};
        p[0] = Dot4(model + 0, s);
        p[1] = Dot4(model + 4, s);
        p[2] = Dot4(model + 8, s);
        p[3] = 1.0f;
        for (int k = 0; k < 3; k++)
            out.colour[k] = std::clamp(Round(color[k] * 255.0f) + lit[k] + model[33], 0.0f, 255.0f) / 255.0f;
        const float envMode = model[27];
        if (model[39] < 0.0f) {
            // The reflection below a floor mirror: height, fade slope, fade start.
            fog[3] = std::nearbyint(std::clamp((model[36] - p[1]) * model[37] + model[38], 0.0f, 255.0f)) / 255.0f;
            // The height is mirrored only after the fade was computed from the original one: a
            // plane at 10 turns height 4 into 16.
            p[1] = 2.0f * model[36] - p[1];
        }
        if (model[39] > 0.0f && (envMode == 0.0f || v.atlas[3] >= 0.0f)) {
            const float a = Round(color[3] * 255.0f);
            // The fade grows with the distance of normal[3] from a moving centre: normal[3] = 30,
            // offsets 0 and 10 and slope 2 give 255 - 40 = 215, so a full alpha becomes 215. This
            // case reads model[36] to model[38] differently from the mirror case.
            const float f = std::max(0.0f, 255.0f - std::floor(std::fabs((normal[3] + model[36] - model[37]) * model[38])));
            out.colour[3] = std::floor(a * f / 255.0f) / 255.0f;
        }
        if (envMode != 0.0f) {
            environment = true;
            if (envMode >= 2.0f) {
                // The viewing direction uses the vertex as stored, before deformation and
                // transform, so model[20] to model[22] must be in the same model coordinates.
                float z[3] = {v.x - model[20], v.y - model[21], v.z - model[22]};
                const float len = std::sqrt(std::max(Dot3(z, z), 1e-20f));
                for (float& c : z) c /= len;
                float x[3], y[3];
                Cross(model + 24, z, x);
                Cross(z, x, y);
                out.uv[0] = Dot3(normal, x) * model[23] + model[15];
                out.uv[1] = Dot3(normal, y) * model[23] + model[19];
            } else {
                out.uv[0] = Dot3(normal, model + 12) + model[15];
                out.uv[1] = Dot3(normal, model + 16) + model[19];
            }
            if (envMode < 3.0f) {
                float reflected[3];
                for (int k = 0; k < 3; k++) {
                    reflected[k] = std::clamp(model[28 + k] + lit[k], 0.0f, 255.0f);
                    // At 100 the scaling is skipped because its + 1 would still change the value:
                    // 99 would become 100. At 50, 99 becomes floor(100 * 0.5) = 50.
                    if (model[31] != 100.0f) reflected[k] = std::floor((reflected[k] + 1.0f) * model[31] / 100.0f);
                    out.colour[k] = std::floor(reflected[k] * out.colour[3]) / 255.0f;
                }
                // The alpha has just been multiplied into the colour, so it is set to 1 to keep it
                // from being applied twice.
                out.colour[3] = 1.0f;
            }
        }
    }

    const float eye[3] = {Dot4(camera->rowX, p), Dot4(camera->rowY, p), Dot4(camera->rowZ, p)};
    float z = (1.0f - camera->projection[2]) * eye[2] + camera->projection[3];
    // Environment draws get a slightly larger depth than the same surface drawn without the flag;
    // the absolute value keeps the shift upwards for negative z too.
    if (environment) z += std::fabs(z) * 0.000004f;
    // x and y are left multiplied by the eye depth, which is also the output w, so the GPU's
    // division yields the screen position.
    const float x = (eye[0] + camera->projection[0] * eye[2]) / canvasWidth * 2.0f - eye[2];
    const float y = (eye[1] + camera->projection[1] * eye[2]) / canvasHeight * 2.0f - eye[2];
    out.position[0] = x;
    out.position[1] = -y;
    out.position[2] = 2.0f * z - eye[2];
    out.position[3] = eye[2];
    // Fog combines distance with the vertex's fog byte. With fogParams[1] = 1000, fogParams[0] =
    // 0.5 and depth 800, 100 remains; a fog byte of 40 lowers it to 60, giving 195/255 before the
    // final factor. The limit of 255 comes before the subtraction, so the fog byte still counts
    // close to the camera.
    out.fog[3] = (1.0f - std::clamp(std::min(255.0f, (camera->fogParams[1] - eye[2]) * camera->fogParams[0]) -
                                        fog[3] * 255.0f,
                                    0.0f, 255.0f) /
                             255.0f) *
                 camera->fogParams[3];
    return out;
}
