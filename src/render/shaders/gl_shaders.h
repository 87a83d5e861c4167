// GLSL 1.10 program of the OpenGL back-end. The vertex text carries the switch
// line "#define GPU_MODELS 1"; the compatibility text replaces it by
// "#define GPU_MODELS 0", which drops the model and light uniforms and the model
// processing (the frame then does that work on the CPU, gl_vertex_cpu.h, with
// exactly these formulas).
//
// Vertex modes (projectionMode.z): 0 clip space, 1 world, 2 model, 3 canvas.
// The path line "#define VERTEX_PATH 0" keeps every mode; 1 keeps modes 0
// and 1 (and projected vertices), 2 only the canvas mode.
#pragma once

// Holds the vertex and fragment programs as text, with the directive lines that are exchanged to
// make narrower variants. The vertex stage branches on projectionMode.z, and outside the clip and
// canvas modes on the sign of position.w: a positive w means already projected, zero or less means
// camera transform, and a negative w in mode 2 also means model processing. It hands colour,
// texture coordinates, fog and atlas rectangle to the fragment stage through four varyings, whose
// declarations must match in both texts.
inline constexpr const char kGlVertexShaderText[] = R"GLSL(#version 110
#define GPU_MODELS 1
#define VERTEX_PATH 0
attribute vec4 position;
attribute vec4 color;
attribute vec2 uv;
attribute vec4 fog;
attribute vec4 atlas;
uniform vec4 projectionMode;
uniform vec4 camera[5];
uniform vec4 canvas[2];
varying vec4 vColor;
varying vec2 vUv;
varying vec4 vFog;
varying vec4 vAtlas;
// Canvas positions move 1/64 pixel up and left: a whole-pixel edge, which the
// half-pixel offset puts on a pixel centre, then lies just before the centre,
// so every rasteriser fills the same pixels whatever its rule for such edges.
const float kCanvasNudge = 1.0 / 64.0;
#if GPU_MODELS
attribute vec4 normal;
attribute vec4 light;
uniform vec4 model[12];
uniform vec4 lights[96];
float roundHalfEven(float x) {
    float f = floor(x);
    float d = x - f;
    if (d > 0.5) return f + 1.0;
    if (d < 0.5) return f;
    return mod(f, 2.0) == 0.0 ? f : f + 1.0;
}
vec3 illumination(vec3 p, vec3 n) {
    vec3 result = vec3(0.0);
    bool boxDone = false;
    for (int i = 0; i < 16; i++) {
        if (float(i) >= projectionMode.w) break;
        vec4 l0 = lights[6 * i];
        vec4 l1 = lights[6 * i + 1];
        vec4 l2 = lights[6 * i + 2];
        vec3 delta = l0.xyz - p;
        if (l0.w == 4.0) {
            if (!boxDone) {
                vec4 a0 = lights[6 * i + 3];
                vec3 q = -delta;
                if (abs(dot(q, a0.xyz)) <= l2.x && abs(dot(q, lights[6 * i + 4].xyz)) <= l2.y &&
                    abs(dot(q, lights[6 * i + 5].xyz)) <= l2.z) {
                    result += vec3(a0.w);
                    boxDone = true;
                }
            }
        } else {
            float s = dot(delta, delta);
            if (s < l2.w && l2.w > 0.0) {
                float amount = 1.0 - s / l2.w;
                float dist = sqrt(max(s, 1e-20));
                if (l0.w == 1.0 || l0.w == 3.0) amount *= max(0.0, dot(delta, n)) / dist;
                if (l0.w == 2.0 || l0.w == 3.0)
                    amount *= max(0.0, (-dot(l1.xyz, delta) / dist - 1.0) * l1.w + 1.0);
                float m = roundHalfEven(amount * 256.0);
                result += floor(l2.xyz * m / 256.0);
            }
        }
    }
    return result;
}
#endif
void main() {
    vColor = color;
    vUv = uv;
    vFog = fog;
    vAtlas = atlas;
    float mode = projectionMode.z;
#if VERTEX_PATH != 2
    if (mode == 0.0) {
        gl_Position = position;
    } else
#endif
#if VERTEX_PATH != 1
    if (mode == 3.0) {
        vec2 screen = vec2(320.0, 240.0) + (position.xy + 0.5 - vec2(320.0, 240.0)) * canvas[0].zw - kCanvasNudge;
        float w = position.w == 0.0 ? 1.0 : 1.0 / position.w;
        float depth = canvas[1].w >= 2.0 ? 1.0 - position.z : 0.5;
        gl_Position = vec4((screen.x / projectionMode.x * 2.0 - 1.0) * w,
                           (1.0 - screen.y / projectionMode.y * 2.0) * w, (2.0 * depth - 1.0) * w, w);
        vColor = color.zyxw;
        vUv = uv * canvas[0].xy;
        vAtlas = vec4(0.0);
        vFog = vec4(canvas[1].rgb, mod(canvas[1].w, 2.0) >= 1.0 ? 1.0 - fog.a : 0.0);
    }
#endif
#if VERTEX_PATH == 0
    else
#endif
#if VERTEX_PATH != 2
    if (position.w <= 0.0) {
        vec4 p = vec4(position.xyz, 1.0);
        bool environment = camera[4].z != 0.0;
        float storedFog = fog.a;
#if GPU_MODELS && VERTEX_PATH == 0
        if (mode == 2.0 && position.w < 0.0) {
            vec3 lit = light.rgb;
            float deformation = model[11].x;
            if (deformation == 3.0) lit = vec3(0.0);
            if (projectionMode.w > 0.0) lit = illumination(p.xyz, normal.xyz);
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
            vColor.rgb = clamp(floor(color.rgb * 255.0 + 0.5) + lit + model[8].y, 0.0, 255.0) / 255.0;
            float envMode = model[6].w;
            if (model[9].w < 0.0) {
                storedFog = roundHalfEven(clamp((model[9].x - p.y) * model[9].y + model[9].z, 0.0, 255.0)) / 255.0;
                p.y = 2.0 * model[9].x - p.y;
            }
            if (model[9].w > 0.0 && (envMode == 0.0 || atlas.w >= 0.0)) {
                float a = floor(color.a * 255.0 + 0.5);
                float f = max(0.0, 255.0 - floor(abs((normal.w + model[9].x - model[9].y) * model[9].z)));
                vColor.a = floor(a * f / 255.0) / 255.0;
            }
            if (envMode != 0.0) {
                environment = true;
                if (envMode >= 2.0) {
                    vec3 z = position.xyz - model[5].xyz;
                    z = z / sqrt(max(dot(z, z), 1e-20));
                    vec3 x = cross(model[6].xyz, z);
                    vec3 y = cross(z, x);
                    vUv = vec2(dot(normal.xyz, x), dot(normal.xyz, y)) * model[5].w + vec2(model[3].w, model[4].w);
                } else {
                    vUv = vec2(dot(normal.xyz, model[3].xyz) + model[3].w, dot(normal.xyz, model[4].xyz) + model[4].w);
                }
                if (envMode < 3.0) {
                    vec3 reflected = clamp(model[7].rgb + lit, 0.0, 255.0);
                    if (model[7].w != 100.0) reflected = floor((reflected + 1.0) * model[7].w / 100.0);
                    vColor.rgb = floor(reflected * vColor.a) / 255.0;
                    vColor.a = 1.0;
                }
            }
        }
#endif
        vec3 eye = vec3(dot(camera[0], p), dot(camera[1], p), dot(camera[2], p));
        float z = (1.0 - camera[3].z) * eye.z + camera[3].w;
        if (environment) z += abs(z) * 0.000004;
        vec2 xy = (eye.xy + camera[3].xy * eye.z) / projectionMode.xy * 2.0 - eye.z;
        gl_Position = vec4(xy.x, -xy.y, 2.0 * z - eye.z, eye.z);
        vFog.a = (1.0 - clamp(min(255.0, (camera[4].y - eye.z) * camera[4].x) - storedFog * 255.0, 0.0, 255.0) / 255.0) *
                 camera[4].w;
    } else {
        float w = 1.0 / position.w;
        gl_Position = vec4((position.x / projectionMode.x * 2.0 - 1.0) * w, (1.0 - position.y / projectionMode.y * 2.0) * w,
                           (1.0 - 2.0 * position.z) * w, w);
    }
#endif
}
)GLSL";

inline constexpr const char kGlFragmentShaderText[] = R"GLSL(#version 110
uniform sampler2D image;
uniform vec2 alpha;
uniform vec2 texelSize;
uniform vec4 clipRect;
uniform vec2 clipCorner;
varying vec4 vColor;
varying vec2 vUv;
varying vec4 vFog;
varying vec4 vAtlas;
void main() {
    vec2 t = vUv;
    if (vAtlas.z > vAtlas.x && vAtlas.w > vAtlas.y)
        t = clamp(t, vAtlas.xy + texelSize * 0.5, vAtlas.zw - texelSize * 0.5);
    vec4 texel = texture2D(image, t);
    if (clipCorner.x > 0.0 && clipCorner.y > 0.0) {
        vec2 e = min(gl_FragCoord.xy - clipRect.xy, clipRect.zw - gl_FragCoord.xy);
        if (e.x / clipCorner.x + e.y / clipCorner.y < 1.0) discard;
    }
    vec4 d = clamp(vColor, 0.0, 1.0);
    vec4 c = texel * d;
    c.a = texel.a * (alpha.y != 0.0 ? d.a : 1.0);
    if (floor(c.a * 255.0 + 0.5) < floor(alpha.x * 255.0 + 0.5)) discard;
    c.rgb = mix(c.rgb, vFog.rgb, clamp(vFog.a, 0.0, 1.0));
    gl_FragColor = c;
}
)GLSL";

// The switch line of the vertex text and its compatibility replacement.
inline constexpr const char kGpuModelsSwitchLine[] = "#define GPU_MODELS 1";
// With 0, the normal and light attributes and the lighting functions drop out too, and a mode 2
// vertex with w of zero or less takes the plain camera path. Its position, colour and fog must
// therefore arrive already processed. The switch line above must stay identical to the one inside
// the vertex text.
inline constexpr const char kGpuModelsOffLine[] = "#define GPU_MODELS 0\n";
// The path line of the vertex text (GL_VERTEX_PATH_ALL) and its replacements
// for the narrow programs, indexed by GL_VERTEX_PATH_*: a software rasteriser
// runs every branch of a program whatever the draw, so batches of one kind
// draw with a program that holds only their own path.
inline constexpr const char kVertexPathLine[] = "#define VERTEX_PATH 0";
// Entry 0 equals the line already in the text and so changes nothing. The order must follow the
// values tested by the #if lines. Path 1 also leaves out model processing, even with GPU_MODELS 1,
// so a mode 2 batch would be drawn without its model transform. Path 2 writes gl_Position only in
// mode 3; in another mode the position would be undefined. Choose the program by the batch's mode.
inline constexpr const char* const kVertexPathLines[3] = {"#define VERTEX_PATH 0\n", "#define VERTEX_PATH 1\n",
                                                          "#define VERTEX_PATH 2\n"};
