// Skies and clouds: the six faces of each sky (painted from the direction of
// every texel, so the faces meet without seams) and the cloud pictures.
//
//   levels/track_00   clear day         (sky variant 0)
//   levels/track_02   overcast          (variant 1)
//   levels/track_06   dusk              (variant 2)
//   levels/track_11   hazy morning      (variant 3)
//   levels/track_20   night over Glimvale, moon and stars (variant 4)
//   levels/marlowisk/custom   Marlowisk's own golden afternoon
//   gfx/clouds.bmp, gfx/clouds2.bmp   2 x 2 cloud cells on black (black is
//                                     keyed transparent); the second by night
#include <algorithm>
#include <cmath>
#include <string>

#include "content_generator.h"
#include "scene/sky.h"

namespace content {
namespace {

constexpr int kFaceSize = 256;

struct Dir {
    float x, y, z;
};

Dir Normalised(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

float Dot(Dir a, Dir b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A direction from an azimuth (turns, 0 = +z, 0.25 = +x) and an elevation
// above the horizon (turns); +y points down.
Dir FromAngles(float azimuth, float elevation)
{
    const float a = azimuth * 6.2831853f, e = elevation * 6.2831853f;
    return {std::sin(a) * std::cos(e), -std::sin(e), std::cos(a) * std::cos(e)};
}

struct Rgb {
    float r, g, b;
};
Rgb FromArgb(uint32_t c) { return {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)}; }
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Add(Rgb a, Rgb b, float t) { return {a.r + b.r * t, a.g + b.g * t, a.b + b.b * t}; }

float Smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float Fbm(float x, float y, uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, scale = 1;
    for (int octave = 0; octave < 4; ++octave) {
        sum += ValueNoise(x * scale, y * scale, seed + uint32_t(octave)) * amplitude;
        amplitude *= 0.5f;
        scale *= 2.0f;
    }
    return sum / 0.9375f;
}

struct SkyStyle {
    uint32_t zenith, horizon, ground;
    Dir sun;                  // sun or moon
    uint32_t sunColour;
    float sunDisc;            // cosine of the disc's angular radius
    float sunGlow;            // strength of the halo
    float cloudCover;         // 0 clear .. 1 overcast
    uint32_t cloudLight, cloudShadow;
    bool stars;
    uint32_t seed;
};

Rgb SkyColour(const SkyStyle& s, Dir d, int face, int x, int y)
{
    const float elevation = -d.y;
    Rgb c;
    if (elevation >= 0) c = Mix(FromArgb(s.horizon), FromArgb(s.zenith), std::pow(elevation, 0.6f));
    else c = Mix(FromArgb(s.horizon), FromArgb(s.ground), Smooth(0.0f, 0.25f, -elevation));

    if (s.stars && elevation > 0.04f) {
        const float h = HashUnit(uint32_t(x), uint32_t(y), s.seed + uint32_t(face) * 7919u);
        if (h > 0.9965f) {
            const float twinkle = (h - 0.9965f) / 0.0035f;
            c = Add(c, Rgb{200, 205, 230}, (0.35f + 0.65f * twinkle) * Smooth(0.04f, 0.2f, elevation));
        }
    }

    // Sun or moon: a disc with a halo.
    const float toward = Dot(d, s.sun);
    const Rgb sun = FromArgb(s.sunColour);
    c = Add(c, sun, s.sunGlow * std::pow(std::max(0.0f, toward), 48.0f) / 255.0f * 0.8f);
    c = Add(c, sun, s.sunGlow * std::pow(std::max(0.0f, toward), 6.0f) / 255.0f * 0.15f);
    if (toward > s.sunDisc) {
        const Rgb disc{std::max(c.r, sun.r), std::max(c.g, sun.g), std::max(c.b, sun.b)};
        c = Mix(c, disc, Smooth(s.sunDisc, s.sunDisc + 0.00004f, toward));
    }

    // A cloud layer over the sky, thinning toward the zenith and the horizon.
    if (s.cloudCover > 0 && elevation > 0.005f) {
        const float k = 1.0f / (elevation + 0.08f);
        const float n = Fbm(d.x * k * 1.6f, d.z * k * 1.6f, s.seed + 100);
        const float cover = Smooth(1.0f - s.cloudCover, 1.15f - s.cloudCover * 0.7f, n) *
                            Smooth(0.005f, 0.08f, elevation);
        const float lit = std::clamp(0.55f + 0.45f * std::max(0.0f, toward) + 0.3f * (n - 0.5f), 0.0f, 1.0f);
        c = Mix(c, Mix(FromArgb(s.cloudShadow), FromArgb(s.cloudLight), lit), cover * 0.92f);
    }
    // Never the pure magenta the sky checks look for.
    c.r = std::clamp(c.r, 1.0f, 254.0f);
    return c;
}

void WriteSky(Output& out, const std::string& folder, const SkyStyle& style)
{
    for (int f = 0; f < SKY_FACE_COUNT; ++f) {
        const VECTOR3* k = kSkyFaceCorners[f];
        Image img(kFaceSize, kFaceSize);
        for (int y = 0; y < kFaceSize; ++y)
            for (int x = 0; x < kFaceSize; ++x) {
                // The texel's point on the face: corner 0 + u (corner 1 - corner 0) + v (corner 3 - corner 0).
                const float u = (float(x) + 0.5f) / kFaceSize, v = (float(y) + 0.5f) / kFaceSize;
                const float px = k[0].x + u * (k[1].x - k[0].x) + v * (k[3].x - k[0].x);
                const float py = k[0].y + u * (k[1].y - k[0].y) + v * (k[3].y - k[0].y);
                const float pz = k[0].z + u * (k[1].z - k[0].z) + v * (k[3].z - k[0].z);
                const Rgb c = SkyColour(style, Normalised(px, py, pz), f, x, y);
                img.Set(x, y, Argb(int(c.r + 0.5f), int(c.g + 0.5f), int(c.b + 0.5f)));
            }
        out.Bmp24(folder + "/" + kSkyFaceFiles[f], img);
    }
}

// One 128 x 128 cell of a cloud picture: soft lumps over a flat base, cut
// hard against black (the clouds are drawn with a cut-out, not blended).
void PaintCloud(Image& img, int cellX, int cellY, int shape, uint32_t light, uint32_t shadow, uint32_t seed)
{
    struct Lump {
        float x, y, r;
    };
    // Lumps per shape, in cell units (0..1): a tall cumulus, a long bank, a
    // tower and a cluster of small puffs.
    static const Lump kShapes[4][6] = {
        {{0.30f, 0.62f, 0.20f}, {0.50f, 0.48f, 0.26f}, {0.70f, 0.60f, 0.20f}, {0.42f, 0.66f, 0.18f},
         {0.60f, 0.40f, 0.17f}, {0.22f, 0.70f, 0.12f}},
        {{0.18f, 0.62f, 0.14f}, {0.35f, 0.56f, 0.17f}, {0.52f, 0.58f, 0.16f}, {0.69f, 0.55f, 0.17f},
         {0.84f, 0.63f, 0.12f}, {0.45f, 0.66f, 0.15f}},
        {{0.50f, 0.70f, 0.18f}, {0.47f, 0.50f, 0.19f}, {0.53f, 0.32f, 0.16f}, {0.38f, 0.62f, 0.14f},
         {0.63f, 0.60f, 0.15f}, {0.50f, 0.20f, 0.10f}},
        {{0.25f, 0.35f, 0.11f}, {0.35f, 0.30f, 0.13f}, {0.66f, 0.55f, 0.12f}, {0.76f, 0.50f, 0.10f},
         {0.40f, 0.72f, 0.12f}, {0.52f, 0.75f, 0.10f}},
    };
    const float base = shape == 3 ? 0.86f : 0.80f;
    for (int y = 1; y < 127; ++y)
        for (int x = 1; x < 127; ++x) {
            const float cx = (float(x) + 0.5f) / 128, cy = (float(y) + 0.5f) / 128;
            float density = 0;
            for (const Lump& l : kShapes[shape]) {
                const float dx = (cx - l.x) / l.r, dy = (cy - l.y) / l.r;
                density = std::max(density, 1.0f - std::sqrt(dx * dx + dy * dy));
            }
            density += (Fbm(cx * 9, cy * 9, seed + uint32_t(shape)) - 0.5f) * 0.35f;
            density *= 1.0f - Smooth(base - 0.04f, base, cy);   // the flat underside
            if (density <= 0.12f) continue;                     // stays black: transparent
            const float top = std::clamp(1.0f - (cy - 0.15f) / (base - 0.15f), 0.0f, 1.0f);
            const float shade = std::clamp(0.35f + 0.5f * top + 0.4f * (density - 0.12f), 0.0f, 1.0f);
            const Rgb c = Mix(FromArgb(shadow), FromArgb(light), shade);
            img.Set(cellX * 128 + x, cellY * 128 + y, Argb(int(c.r), int(c.g), int(c.b)));
        }
}

void WriteClouds(Output& out, const std::string& file, uint32_t light, uint32_t shadow, uint32_t seed)
{
    Image img(256, 256);
    img.Fill(0, 0, 256, 256, Argb(0, 0, 0));
    for (int cell = 0; cell < 4; ++cell) PaintCloud(img, cell & 1, cell >> 1, cell, light, shadow, seed);
    out.Bmp24(file, img);
}

} // namespace

void GenerateSkies(Output& out)
{
    const SkyStyle day{Argb(62, 112, 200), Argb(172, 202, 232), Argb(118, 128, 116), FromAngles(0.10f, 0.16f),
                       Argb(255, 250, 225), 0.9994f, 255, 0.35f, Argb(252, 252, 255), Argb(150, 162, 182),
                       false, 1};
    const SkyStyle overcast{Argb(112, 120, 134), Argb(126, 142, 166), Argb(92, 98, 96), FromAngles(0.62f, 0.12f),
                            Argb(235, 235, 230), 2.0f, 90, 0.92f, Argb(196, 200, 206), Argb(104, 110, 122),
                            false, 2};
    const SkyStyle dusk{Argb(38, 46, 104), Argb(236, 150, 96), Argb(70, 58, 66), FromAngles(0.35f, 0.012f),
                        Argb(255, 196, 120), 0.9990f, 255, 0.3f, Argb(250, 176, 130), Argb(92, 70, 100), false, 3};
    const SkyStyle haze{Argb(118, 158, 208), Argb(226, 220, 204), Argb(150, 148, 136), FromAngles(0.85f, 0.05f),
                        Argb(255, 246, 214), 0.9993f, 200, 0.2f, Argb(250, 246, 240), Argb(188, 186, 190),
                        false, 4};
    const SkyStyle night{Argb(4, 7, 22), Argb(24, 32, 58), Argb(10, 12, 18), FromAngles(0.70f, 0.13f),
                         Argb(226, 230, 214), 0.99955f, 60, 0.18f, Argb(72, 80, 104), Argb(18, 22, 36), true, 5};
    const SkyStyle golden{Argb(70, 118, 188), Argb(250, 214, 158), Argb(126, 112, 92), FromAngles(0.55f, 0.045f),
                          Argb(255, 236, 190), 0.9991f, 150, 0.45f, Argb(255, 232, 196), Argb(150, 120, 120),
                          false, 6};
    const SkyStyle* variants[SKY_VARIANT_COUNT] = {&day, &overcast, &dusk, &haze, &night};
    for (int v = 0; v < SKY_VARIANT_COUNT; ++v)
        WriteSky(out, std::string("levels/") + kSkyVariantFolders[v], *variants[v]);
    WriteSky(out, "levels/marlowisk/custom", golden);

    WriteClouds(out, "gfx/clouds.bmp", Argb(250, 250, 252), Argb(140, 150, 170), 40);
    WriteClouds(out, "gfx/clouds2.bmp", Argb(132, 142, 170), Argb(36, 42, 62), 41);
}

} // namespace content
