#version 450
// The fragment program: atlas-clamped texturing, the bevelled clip, face
// culling per draw, the alpha test and fog. Built twice: with BINDLESS the
// texture comes from one descriptor array by the draw's material, without it
// from the batch's own descriptor set.
#ifdef BINDLESS
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 0) uniform sampler2D images[];
layout(location = 4) flat in uint material;
#define IMAGE images[nonuniformEXT(material)]
#else
layout(set = 0, binding = 0) uniform sampler2D image;
#define IMAGE image
#endif

layout(location = 0) in vec4 color;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 fog;
layout(location = 3) flat in vec4 atlas;
layout(location = 5) flat in vec2 alpha;
layout(location = 6) flat in uint cull;

layout(location = 0) out vec4 outColor;

layout(push_constant) uniform InsetClip {
    layout(offset = 32) vec4 rect;
    vec2 corner;
};

// The size of a mip level, as textureSize(IMAGE, level) gives it.
vec2 LevelSize(vec2 size0, int level) {
    return max(vec2(1.0), floor(size0 / exp2(float(level))));
}

// uv clamped into the atlas cell at one mip level, half a texel inside.
vec2 ClampToCell(vec2 t, vec2 size) {
    vec2 lo = (ceil(atlas.xy * size) + 0.5) / size;
    vec2 hi = (floor(atlas.zw * size) - 0.5) / size;
    return clamp(t, lo, hi);
}

// A software rasteriser runs both sides of every branch, so the cell path is
// written with as few texture operations as it needs: the plain sample, the
// three queries and at most two explicit samples (the first one trilinear when
// the cell clamp moves both levels alike or the level is whole).
vec4 SampleTexture(vec2 t) {
    // Most draws have no atlas cell: one plain sample.
    vec4 plain = texture(IMAGE, t);
    if (!(atlas.z > atlas.x && atlas.w > atlas.y)) return plain;
    int levels = textureQueryLevels(IMAGE);
    if (levels <= 1) return plain;
    vec2 size0 = vec2(textureSize(IMAGE, 0));
    vec2 extent = (atlas.zw - atlas.xy) * size0;
    float highest = max(0.0, floor(log2(min(extent.x, extent.y))) - 1.0);
    float lod = clamp(textureQueryLod(IMAGE, t).y, 0.0, min(highest, float(levels - 1)));
    int below = int(floor(lod));
    vec2 a = ClampToCell(t, LevelSize(size0, below));
    vec2 b = ClampToCell(t, LevelSize(size0, below + 1));
    bool single = lod == floor(lod) || a == b;
    vec4 first = textureLod(IMAGE, a, single ? lod : float(below));
    if (single) return first;
    return mix(first, textureLod(IMAGE, b, float(below + 1)), fract(lod));
}

void main() {
    vec4 texel = SampleTexture(uv);
    if (corner.x > 0.0 && corner.y > 0.0) {
        vec2 edge = min(gl_FragCoord.xy - rect.xy, rect.zw - gl_FragCoord.xy);
        if (edge.x / corner.x + edge.y / corner.y < 1.0) discard;
    }
    if ((cull == 1u && !gl_FrontFacing) || (cull == 2u && gl_FrontFacing)) discard;
    vec4 d = clamp(color, 0.0, 1.0);
    vec4 c = texel * d;
    c.a = texel.a * (alpha.y != 0.0 ? d.a : 1.0);
    if (floor(c.a * 255.0 + 0.5) < floor(alpha.x * 255.0 + 0.5)) discard;
    c.rgb = mix(c.rgb, fog.rgb, clamp(fog.a, 0.0, 1.0));
    outColor = c;
}
