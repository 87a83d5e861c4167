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

// Atlas cells (a valid atlas rectangle) are sampled from level 0 only, half a
// texel inside the cell, as the OpenGL back-end samples them: a small decal
// keeps its texels instead of the blur of a level shared with its neighbours.
// Other draws take one plain sample. A software rasteriser runs both sides of
// every branch, so both cases are one sample: explicit zero gradients select
// level 0 for a cell, the fragment's own ones the hardware level otherwise.
vec4 SampleTexture(vec2 t) {
    bool cell = atlas.z > atlas.x && atlas.w > atlas.y;
    vec2 inset = 0.5 / vec2(textureSize(IMAGE, 0));
    vec2 at = cell ? clamp(t, atlas.xy + inset, atlas.zw - inset) : t;
    // Canvas pictures (atlas.w < 0) lie flat on the screen: they take the
    // isotropic level without an anisotropic footprint, as a glyph quad's
    // edge must not gather texels from beyond its cell.
    vec2 size = vec2(textureSize(IMAGE, 0));
    vec2 dx = dFdx(t) * size, dy = dFdy(t) * size;
    // The level is rounded to a sixteenth: a quad drawn at a whole ratio of
    // its texels (the high-resolution font at text scale 1) then takes exactly
    // that level, without a trace of the next one, whose texels mix neighbouring cells.
    float level = cell ? 0.0 : round(log2(max(max(length(dx), length(dy)), 1e-8)) * 16.0) / 16.0;
    if (cell || atlas.w < 0.0) return textureLod(IMAGE, at, level);
    return textureGrad(IMAGE, at, dFdx(t), dFdy(t));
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
