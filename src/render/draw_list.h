// The frame's draw lists: every vertex and draw command of a frame is recorded
// here on the main thread between BeginRenderFrame and EndRenderFrame, then
// handed to the active back-end. Screen-space layouts live on a virtual canvas
// of 640 x 480 pixels whatever the window size.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct RendererFacade;
struct TextureHandle;

// One vertex (48 bytes; retained geometry uses the same layout and the shaders
// read it field by field).
//  - Canvas batches (2-D primitives): x, y virtual canvas pixels, z depth 0..1,
//    w reciprocal homogeneous w (0 reads as 1).
//  - Other batches: w <= 0 is a world position transformed by the batch's
//    camera (w < 0 with model parameters: model space); w > 0 is already
//    projected (x, y canvas pixels, z depth, w reciprocal w).
struct DrawVertex {
    float x, y, z, w;
    uint32_t colour;   // canvas path: 0xAARRGGBB (bytes B, G, R, A); world path: bytes in stored order
    float u, v;        // texels when the texture asks for texel coordinates, else normalised
    uint32_t fog;      // top byte (fourth byte): fog amount 0..255
    float atlas[4];    // {u min, v min, u max, v max}; all zero = no clamp
};
static_assert(sizeof(DrawVertex) == 48, "DrawVertex is read by the shaders as 48 bytes");

// A view as the shaders read it (block `Camera`, five rows of four floats).
struct CameraUniforms {
    float rowX[4], rowY[4], rowZ[4];  // eye x, y, z = dot(row, (p, 1))
    float projection[4];              // centre x, y; depth scale k; depth offset d
    float fogParams[4];               // density, end depth, environment pass, fog switch
};
static_assert(sizeof(CameraUniforms) == 80, "CameraUniforms is compared as 80 bytes");

namespace ks {
// Per-draw shader parameters, shared by std::shared_ptr. The first 8 words hold
// canvas parameters for 2-D primitives; word 27 is the record's mode (5.0 canvas
// parameters, 4.0 a model drawn with the world reflection camera, whose words
// 20..26 describe that camera). The references belong to the model renderer.
struct VulkanModelParams {
    float data[48];
    std::shared_ptr<std::vector<float>> vertexLights;  // entries {normal vec4, light vec4}
    int32_t staticLighting;
    std::shared_ptr<std::vector<float>> lights;        // entries of 6 vec4
};
}  // namespace ks

constexpr int MODEL_PARAMS_MODE_WORD = 27;
constexpr float MODEL_PARAMS_MODE_CANVAS = 5.0f;
constexpr float MODEL_PARAMS_MODE_REFLECTION = 4.0f;

// Batch blend modes.
enum : int32_t {
    BLEND_MODE_OPAQUE = 0,
    BLEND_MODE_ALPHA = 1,     // source alpha, one minus source alpha
    BLEND_MODE_ADDITIVE = 2,  // one, one
    BLEND_MODE_DARKEN = 3,    // zero, one minus source colour: dst * (1 - src)
};

// Colour blend factors of a batch blend mode. Both back-ends build their blend
// state from this table so that they agree. Mode 3 darkens by the source colour:
// black darkens nothing, white clears to black (car shadows, skid marks and the
// darkening effects fade out by going to black). Values outside 0..3 blend as 1.
enum BlendFactor : uint8_t {
    BLEND_FACTOR_ZERO,
    BLEND_FACTOR_ONE,
    BLEND_FACTOR_SRC_ALPHA,
    BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    BLEND_FACTOR_ONE_MINUS_SRC_COLOUR,
};
struct BLEND_FACTORS {
    bool enabled;
    BlendFactor source, destination;  // colour factors; operation add
};
BLEND_FACTORS GetBlendFactors(int32_t blendMode);

// One draw command (a triangle list).
struct DrawBatch {
    uint32_t firstVertex;     // in gFrameVertices; for retained geometry the position in its vertex list
    uint32_t vertexCount;     // never 0 in the list
    uint32_t texture;         // back-end texture id; 0 is the built-in 1x1 white
    int32_t blendMode;        // BLEND_MODE_*
    uint8_t depthTest;
    uint8_t depthWrite;
    float alphaReference;     // discard below round(ref * 255); -1 = no alpha test
    int32_t useVertexAlpha;   // alpha = texture alpha * vertex alpha when non-zero
    int32_t cullMode;         // 0 none, 1 back faces, 2 front faces
    const CameraUniforms* camera;       // from InternCameraUniforms of this frame; null for screen space
    uint8_t repeatUv;
    uint32_t geometry;        // retained geometry id; 0 = gFrameVertices
    ks::VulkanModelParams* parameters;  // kept alive for the frame by the pool or RetainFrameResource
    uint32_t retainedDraw;    // back-end retained draw record, 0 otherwise
    uint32_t drawPacket;      // indirect-draw packet id, 0 = none
    float viewport[4];        // stamped from gViewportRect
    float canvas[4];          // stamped from gCanvasTransform
    float viewportBevel[2];   // stamped from gViewportEdge
    uint32_t clear;           // bit 31 clear first, bit 30 depth only, bits 0..23 colour 0xRRGGBB
};

constexpr uint32_t BATCH_CLEAR = 0x80000000u;
constexpr uint32_t BATCH_CLEAR_DEPTH_ONLY = 0x40000000u;

// Batch defaults (scene renderer's InitBatchDescription): blend 1, depth test and
// write on, no alpha test, vertex alpha on, everything else zero; firstVertex,
// vertexCount and texture are left as they were.
void InitBatchDescription(DrawBatch& batch);

// The current 2-D draw state read by every DrawPrimitives call. Callers that
// change it save and restore it around their drawing.
struct DrawState {
    TextureHandle* texture;   // null = untextured
    uint8_t blendEnable;
    uint8_t depthTest;
    uint8_t depthWrite;
    uint8_t fogEnable;
    uint8_t alphaTest;
    uint8_t useVertexAlpha;
    uint8_t repeatUv;
    uint8_t alphaReference;   // 0..255, used when alphaTest is set
    uint32_t fogColour;       // 0x00RRGGBB
    int32_t blendFunction;    // 0 darkening, 1 additive, other values alpha blending
    int32_t stateMode;        // saved and restored by callers; read by no drawing operation
};

using TriangleBatchHook = void (*)(DrawVertex* first, const DrawBatch* batch);

extern DrawState gDrawState;
extern std::vector<DrawVertex> gFrameVertices;
extern std::vector<DrawBatch> gFrameBatches;
extern RendererFacade* gRenderer;          // set by BeginRenderFrame
extern float gViewportRect[4];             // virtual 640x480 units; all zero = whole drawable
extern float gViewportEdge[2];             // corner bevel; 0 = square corners
extern float gCanvasTransform[4];          // {offset x, offset y, scale x, scale y} of the window; zero = whole window
extern uint8_t gViewportFollowsCanvas;     // SetViewport maps through gCanvasTransform
extern float gAspectScale;                 // (4/3) / window aspect
extern uint8_t gUiPass;                    // screen-space UI is being drawn
extern float gUiTransform[3];              // {scale, offset x, offset y} applied by DrawPrimitives
extern uint8_t gForceUiAspect;             // aspect-correct even full-canvas UI primitives
extern TriangleBatchHook gTriangleBatchHook;
// Kept in step with gDrawState by the 2-D and effect drawers: 0 blending off;
// 1 blending with the translucency byte off and reference 128; 2 blending with
// the translucency byte on and reference 0. 0 makes the next drawer set its
// state again.
extern int16_t gBlendPreset;

// Frame ---------------------------------------------------------------------

// Opens a frame on the renderer: empties the lists and per-frame stores, resets
// the viewport and canvas transform, publishes gRenderer, applies the back-end's
// queued geometry releases and sets the frame's clear colour to black.
void BeginRenderFrame(RendererFacade& renderer);
// Renders the lists through the active back-end. "No renderer" without gRenderer.
void EndRenderFrame();

// Appends a batch or merges it into the last one (stamps viewport, canvas, bevel).
void SubmitDrawBatch(const DrawBatch& batch);
// Like SubmitDrawBatch, but blended, depth-tested, non-depth-writing immediate
// triangle batches outside the UI pass go to gTriangleBatchHook when it is set.
void SubmitBatchWithHook(const DrawBatch& batch);
// Grows gFrameVertices by count zeroed vertices; *first gets the first index.
// Returns null for count 0. Valid until the list grows again.
DrawVertex* ReserveDrawVertices(uint32_t count, uint32_t* first);

// The frame's stored copy of an equal camera (stored on first use); valid until
// the next BeginRenderFrame.
const CameraUniforms* InternCameraUniforms(const CameraUniforms& camera);
// Keeps an object alive until the next BeginRenderFrame.
void RetainFrameResource(std::shared_ptr<void> resource);
// A zeroed parameter record from the frame's pool.
std::shared_ptr<ks::VulkanModelParams> AcquireModelParams();

// Viewport for batches submitted afterwards.
void SetViewport(float left, float top, float right, float bottom, float bevelX, float bevelY);
void ResetViewport();
// Queues a clear of the current viewport: depth always, colour when clearColour.
void ClearViewport(uint32_t rgb, bool clearColour);

// Aspect state. SetAspectScale takes width / height of the window.
void SetAspectScale(float aspect);
float GetPillarboxWidth();   // virtual pixels of each side bar of a wide window
float GetLetterboxHeight();  // virtual pixels of each top and bottom bar of a tall window
void SetUiPass(bool on);
