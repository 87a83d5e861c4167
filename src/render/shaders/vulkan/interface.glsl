// The records the Vulkan shaders share with the frame (byte layouts fixed by
// the back-end's tables).

// A view: eye x, y, z = dot(row, (p, 1)); projection {centre x, y, depth scale,
// depth offset}; fogParams {density, end depth, environment pass, fog switch}.
struct Camera {
    vec4 rowX;
    vec4 rowY;
    vec4 rowZ;
    vec4 projection;
    vec4 fogParams;
};

// One draw slot: indices {camera, model, flags, retained record}; alpha
// {reference, use vertex alpha, first slot bits, packet bits}.
struct Draw {
    uvec4 indices;
    vec4 alpha;
};

const uint kMaterialMask = 0xFFFFFFu;
const uint kCanvasFlag = 0x4000000u;
