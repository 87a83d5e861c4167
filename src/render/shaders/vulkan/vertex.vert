#version 450
// The vertex program of every graphics pipeline: canvas primitives, projected
// vertices, world vertices and model vertices (lit and deformed as the OpenGL
// program does). Everything about a draw comes from its Draw record, found
// through the instance index.
#extension GL_GOOGLE_include_directive : require
#include "interface.glsl"

// The paths a pipeline runs (VK_VERTEX_PATH): 0 every path; 1 batches without
// parameters (no canvas or model path); 2 canvas primitives only; 3 model
// draws without lights, deformation, mirror, fade or environment layer. A
// software rasteriser runs every branch of a program whatever the draw, so
// each batch binds the pipeline that holds only the paths it can take.
layout(constant_id = 0) const int vertexPath = 0;
const bool kAnyCanvas = vertexPath == 0 || vertexPath == 2;
const bool kAnyModel = vertexPath == 0 || vertexPath == 3;
const bool kFullModel = vertexPath == 0;

struct Model {
    vec4 data[12];
};
struct ModelVertex {
    vec4 normal;
    vec4 light;
};
struct Light {
    vec4 position;
    vec4 direction;
    vec4 colour;
    vec4 axisX;
    vec4 axisY;
    vec4 axisZ;
};

layout(set = 1, binding = 0, std430) readonly buffer Cameras { Camera cameras[]; };
layout(set = 1, binding = 1, std430) readonly buffer Models { Model models[]; };
layout(set = 1, binding = 2, std430) readonly buffer Draws { Draw draws[]; };
layout(set = 1, binding = 3, std140) uniform PrimaryCamera { Camera primaryCamera; };
layout(set = 1, binding = 4, std430) readonly buffer ModelVertices { ModelVertex modelVertices[]; };
layout(set = 1, binding = 5, std430) readonly buffer Lights { Light lights[]; };

layout(push_constant) uniform Screen {
    vec2 size;
    layout(offset = 16) uint cameraIndex;
};

layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 fog;
layout(location = 4) in vec4 atlas;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outUV;
layout(location = 2) out vec4 outFog;
layout(location = 3) flat out vec4 outAtlas;
layout(location = 4) flat out uint outMaterial;
layout(location = 5) flat out vec2 outAlpha;
layout(location = 6) flat out uint outCull;

float RoundHalfEven(float x) {
    float f = floor(x);
    float d = x - f;
    if (d > 0.5) return f + 1.0;
    if (d < 0.5) return f;
    return mod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Sum of the model's lights (at most 16) at a model-space point with a normal.
vec3 Illumination(vec3 p, vec3 n, uint first, uint count) {
    vec3 result = vec3(0.0);
    bool boxDone = false;
    for (uint i = 0u; i < 16u && i < count; i++) {
        Light l = lights[first + i];
        vec3 delta = l.position.xyz - p;
        if (l.position.w == 4.0) {
            if (!boxDone) {
                vec3 q = -delta;
                if (abs(dot(q, l.axisX.xyz)) <= l.colour.x && abs(dot(q, l.axisY.xyz)) <= l.colour.y &&
                    abs(dot(q, l.axisZ.xyz)) <= l.colour.z) {
                    result += vec3(l.axisX.w);
                    boxDone = true;
                }
            }
        } else {
            float s = dot(delta, delta);
            if (s < l.colour.w && l.colour.w > 0.0) {
                float amount = 1.0 - s / l.colour.w;
                float dist = sqrt(max(s, 1e-20));
                if (l.position.w == 1.0 || l.position.w == 3.0) amount *= max(0.0, dot(delta, n)) / dist;
                if (l.position.w == 2.0 || l.position.w == 3.0)
                    amount *= max(0.0, (-dot(l.direction.xyz, delta) / dist - 1.0) * l.direction.w + 1.0);
                float m = RoundHalfEven(amount * 256.0);
                result += floor(l.colour.xyz * m / 256.0);
            }
        }
    }
    return result;
}

void main() {
    Draw draw = draws[gl_InstanceIndex];
    uint flags = draw.indices.z;
    outMaterial = flags & kMaterialMask;
    outCull = (flags >> 24) & 3u;
    outAlpha = draw.alpha.xy;
    outAtlas = atlas;
    outColor = color;
    outUV = uv;
    outFog = fog;

    if (kAnyCanvas && (vertexPath == 2 || (flags & kCanvasFlag) != 0u)) {
        // Canvas primitives: virtual pixels, aspect-scaled about the centre.
        vec4 c0 = models[draw.indices.y].data[0];
        vec4 c1 = models[draw.indices.y].data[1];
        int canvasFlags = int(c1.w);
        // Moved 1/64 pixel up and left: a whole-pixel edge, which the half-pixel
        // offset puts on a pixel centre, then lies just before the centre, so
        // every rasteriser fills the same pixels whatever its rule for such edges.
        vec2 s = vec2(320.0, 240.0) + (position.xy + 0.5 - vec2(320.0, 240.0)) * c0.zw - 1.0 / 64.0;
        float w = position.w == 0.0 ? 1.0 : 1.0 / position.w;
        float depth = (canvasFlags & 2) != 0 ? 1.0 - position.z : 0.5;
        gl_Position = vec4((s / size * 2.0 - 1.0) * w, depth * w, w);
        outColor = color.zyxw;
        outUV = (outMaterial >> 1) == 0u ? vec2(0.0) : uv * c0.xy;
        outAtlas = vec4(0.0, 0.0, 0.0, -1.0);   // a flat canvas picture: no anisotropy
        outFog = vec4(c1.rgb, (canvasFlags & 1) != 0 ? 1.0 - fog.a : 0.0);
        return;
    }
    if (position.w > 0.0) {
        // Already projected: canvas-space pixels, depth 0..1, reciprocal w.
        float w = 1.0 / position.w;
        gl_Position = vec4((position.xy / size * 2.0 - 1.0) * w, (1.0 - position.z) * w, w);
        return;
    }

    // Copied member by member: a block of another layout cannot be stored whole.
    Camera camera;
    if (draw.indices.x == 0u) {
        camera.rowX = primaryCamera.rowX;
        camera.rowY = primaryCamera.rowY;
        camera.rowZ = primaryCamera.rowZ;
        camera.projection = primaryCamera.projection;
        camera.fogParams = primaryCamera.fogParams;
    } else {
        camera = cameras[draw.indices.x];
    }
    vec4 p = vec4(position.xyz, 1.0);
    bool environment = camera.fogParams.z != 0.0;
    float storedFog = fog.a;
    if (kAnyModel && position.w < 0.0 && draw.indices.y != 0u) {
        // A model vertex: its normal and baked light, lighting, deformation,
        // the model transform, fade and environment mapping.
        // One copy of the record: its rows are read many times per vertex.
        Model record = models[draw.indices.y];
#define model record.data
        float envMode = kFullModel ? model[6].w : 0.0;
        vec4 normal = vec4(0.0);
        vec4 light = vec4(0.0);
        if (envMode == 4.0) {
            normal = vec4(uv, atlas.x, 0.0);
        } else {
            ModelVertex mv = modelVertices[uint(model[8].w) + uint(-position.w) - 1u];
            normal = mv.normal;
            light = mv.light;
        }
        vec3 lit = light.rgb;
        float deformation = kFullModel ? model[11].x : 0.0;
        if (deformation == 3.0) lit = vec3(0.0);
        uint lightCount = kFullModel ? uint(model[11].w) : 0u;
        if (lightCount > 0u) lit = Illumination(p.xyz, normal.xyz, uint(model[8].x), lightCount);
        if (deformation == 3.0) {
            p.xyz = light.xyz;
        } else if (deformation == 1.0 || deformation == 2.0) {
            vec3 c = model[10].xyz;
            float r = model[10].w;
            float d = length(p.xyz - c);
            if (d != 0.0) {
                float amount = 0.0;
                if (deformation == 1.0) {
                    if (d < r) amount = -min((r - d) * model[11].y, d * model[11].z);
                } else {
                    amount = max(0.0, (model[11].y - abs(r - d)) * model[11].z);
                }
                p.xyz += (p.xyz - c) * amount / d;
            }
        }
        vec4 s = vec4(p.xyz * model[8].z, 1.0);
        p = vec4(dot(model[0], s), dot(model[1], s), dot(model[2], s), 1.0);
        outColor.rgb = clamp(floor(color.rgb * 255.0 + 0.5) + lit + model[8].y, 0.0, 255.0) / 255.0;
        float mirrorWord = kFullModel ? model[9].w : 0.0;
        if (mirrorWord < 0.0) {
            // The reflection below a floor mirror: height, fade slope, fade start.
            storedFog = RoundHalfEven(clamp((model[9].x - p.y) * model[9].y + model[9].z, 0.0, 255.0)) / 255.0;
            p.y = 2.0 * model[9].x - p.y;
        }
        if (mirrorWord > 0.0 && (envMode == 0.0 || atlas.w >= 0.0)) {
            float a = floor(color.a * 255.0 + 0.5);
            float f = max(0.0, 255.0 - floor(abs((normal.w + model[9].x - model[9].y) * model[9].z)));
            outColor.a = floor(a * f / 255.0) / 255.0;
        }
        if (envMode != 0.0) {
            environment = true;
            if (envMode >= 2.0) {
                vec3 z = position.xyz - model[5].xyz;
                z = z / sqrt(max(dot(z, z), 1e-20));
                vec3 x = cross(model[6].xyz, z);
                vec3 y = cross(z, x);
                outUV = vec2(dot(normal.xyz, x), dot(normal.xyz, y)) * model[5].w + vec2(model[3].w, model[4].w);
            } else {
                outUV = vec2(dot(normal.xyz, model[3].xyz) + model[3].w, dot(normal.xyz, model[4].xyz) + model[4].w);
            }
            if (envMode < 3.0) {
                vec3 reflected = clamp(model[7].rgb + lit, 0.0, 255.0);
                if (model[7].w != 100.0) reflected = floor((reflected + 1.0) * model[7].w / 100.0);
                outColor.rgb = floor(reflected * outColor.a) / 255.0;
                outColor.a = 1.0;
            }
        }
#undef model
    }

    // World view; depth is reversed (larger is nearer).
    vec3 eye = vec3(dot(camera.rowX, p), dot(camera.rowY, p), dot(camera.rowZ, p));
    float z = (1.0 - camera.projection.z) * eye.z + camera.projection.w;
    if (environment) z += abs(z) * 0.000004;
    vec2 xy = (eye.xy + camera.projection.xy * eye.z) / size * 2.0 - eye.z;
    gl_Position = vec4(xy, z, eye.z);
    outFog.a = (1.0 - clamp(min(255.0, (camera.fogParams.y - eye.z) * camera.fogParams.x) - storedFog * 255.0, 0.0, 255.0) /
                          255.0) *
               camera.fogParams.w;
}
