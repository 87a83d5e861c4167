// The culling front end of the model drawer, the default object draw handler
// and the single quads of the cars' motion blur.
#include <algorithm>
#include <cmath>
#include <vector>

#include "level/models.h"
#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "race/race_services.h"
#include "scene/dynamic_lights.h"
#include "scene/env_mapping.h"
#include "scene/face_preparation.h"
#include "scene/mirror_regions.h"
#include "scene/model_draw.h"
#include "scene/scene_services.h"
#include "scene/sphere_tree.h"
#include "scene/view_state.h"

namespace {

// Render flags of a level object that DrawModelCulled reads.
constexpr uint32_t kRenderEnvCamera = 0x001;
constexpr uint32_t kRenderEnvStatic = 0x002;
constexpr uint32_t kRenderLit = 0x008;
constexpr uint32_t kRenderMirrored = 0x020;
constexpr uint32_t kRenderGlints = 0x100;

std::vector<RenderPoly> sQuad(1);

} // namespace

// Returns 1 once the model has passed both culling tests and gone to DrawModelInstance, and 0 for
// a null argument or a culled model. Culling comes first, so a rejected model costs no environment
// or lighting work.
int32_t DrawModelCulled(const MATRIX3* matrix, const VECTOR3* position, MODEL* model, uint32_t envColour,
                        float envOffsetU, float envOffsetV, float envScale, uint32_t renderFlags, bool scaled)
{
    if (!model || !matrix || !position) return 0;
    // 1. 2. The radius and the hiding boxes.
    float r = model->radius;
    // The longest matrix row stretches the radius: rows of length 1, 2 and 0.5 with a model radius
    // of 10 give 20. Since r starts at the model's own radius, a shrinking matrix never reduces
    // it.
    if (scaled)
        for (int k = 0; k < 3; ++k) r = std::max(r, VectorLength(MatrixRow(*matrix, k)) * model->radius);
    const VECTOR3 p = *position;
    float cube[6] = {p.x - r, p.x + r, p.y - r, p.y + r, p.z - r, p.z + r};
    if (CubeInHidingBox(cube)) return 0;
    // 3. The view.
    float depth = 0.0f;
    if (TestSphereInView(&p, &depth, r) == 0) return 0;

    // 4. The draw flags.
    uint16_t flags = 0;
    // The two environment bits are independent: with both set, both setups run, the static one
    // last, and both draw flags are passed on.
    if (renderFlags & kRenderEnvCamera) {
        SetEnvMatrixFromCamera(&p, matrix, envOffsetU, envColour, envOffsetV, envScale);
        flags |= MODEL_DRAW_ENV_CAMERA;
    }
    if (renderFlags & kRenderEnvStatic) {
        SetEnvStatic(envColour, envOffsetU, envOffsetV, envScale);
        flags |= MODEL_DRAW_ENV_STATIC;
    }
    // The lit flag tells the drawer that the vertex light sums are valid, so it is set only after
    // at least one light was found and LightModelVertices has run.
    if ((renderFlags & kRenderLit) && CollectLightsForBox(&p, cube, model->radius) > 0) {
        LightModelVertices(model, &p, matrix);
        flags |= MODEL_DRAW_LIT;
    }
    // The order of the tests matters: gMirrorHeight is compared with the eye only after
    // FindMirrorHeight has succeeded for this position.
    if ((renderFlags & kRenderMirrored) && gRenderOptions.mirrors && FindMirrorHeight(&p) && gMirrorHeight > gViewEye.y)
        flags |= MODEL_DRAW_MIRRORED;
    if (renderFlags & kRenderGlints) flags |= MODEL_DRAW_GLINTS;

    // 5.
    DrawModelInstance(model, matrix, &p, flags);
    return 1;
}

// Gives -1 for a missing or out-of-range model slot, leaving the drawn bit as it was, 0 for a
// culled model and 128 for a drawn one.
int32_t DrawObjectModelResult(WORLD_OBJECT* object)
{
    if (object->model == -1) return -1;
    if (object->model < 0 || object->model >= OBJECT_MODEL_SLOTS) return -1;
    const int32_t drawn =
        DrawModelCulled(&object->body.matrix, &object->body.pos, &gObjectModels[object->model].model,
                        object->envColour, object->envOffsetU, object->envOffsetV, object->envScale,
                        object->renderFlags, false);
    // Only the drawn bit is replaced, so a culled object loses it from an earlier draw.
    object->renderFlags = (object->renderFlags & ~OBJECT_RENDER_DRAWN) | (drawn ? OBJECT_RENDER_DRAWN : 0u);
    return drawn * 128;
}

void DrawObjectModel(WORLD_OBJECT* object)
{
    DrawObjectModelResult(object);
}

void SubmitQuadBatch(const float corners[4][3], const uint32_t colours[4])
{
    RenderPoly& quad = sQuad[0];
    // The one-element vector is reused by every call, so the reset clears what the previous quad
    // left.
    quad = RenderPoly{};
    quad.vertexCount = 4;
    quad.flags = POLY_QUAD | POLY_DOUBLE_SIDED | POLY_TRANSLUCENT;
    quad.page = -1;
    quad.sourceIndex = -1;
    for (int k = 0; k < 4; ++k) {
        RenderPolyVertex& v = quad.v[k];
        v.x = corners[k][0];
        v.y = corners[k][1];
        v.z = corners[k][2];
        // Channel 0 is the lowest byte: 0x80FF4020 unpacks to 32, 64, 255, 128, kept on the 0 to
        // 255 scale.
        for (int ch = 0; ch < 4; ++ch) v.colour[ch] = float((colours[k] >> (8 * ch)) & 0xFFu);
    }
    DrawRenderPolys(sQuad, false, false, true);
}
