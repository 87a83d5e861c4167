// Preview pictures of the levels for the track selection: gfx/<folder>.bmp, a
// 256 x 192 top view of each generated level drawn from its own world file,
// framed by its collision polygons (the walls, the road and the arena floor;
// the ground plane under everything is drawn but does not widen the frame).
// Faces are filled with the mean colour of their texture area on the level's
// page times their lit vertex colours; higher faces hide lower ones, a dark
// rim marks height steps (walls, kerbs, crates), and faces high above the
// ground (a ceiling and its beams) are left out. gfx/Tolvern.bmp is the
// picture shown for a level without one.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "content_generator.h"
#include "level/world_file_format.h"
#include "physics/collision_file_format.h"
#include "render/image_decode.h"

namespace content {

namespace {

constexpr int kWidth = 256, kHeight = 192, kSuper = 2;

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Colour {
    float r = 0, g = 0, b = 0;
};

// Mean colours of texture areas of the level's pages ("<folder>a.bmp" for
// texture 0, "b" for 1, ...); white where a page is missing.
class PageColours {
public:
    explicit PageColours(std::filesystem::path stem) : stem_(std::move(stem)) {}

    Colour Mean(int texture, const float (&uv)[4][2], int corners) {
        if (texture < 0 || texture > 25) return {1, 1, 1};
        const RgbaImage& page = Page(texture);
        if (page.width <= 0 || page.height <= 0) return {1, 1, 1};
        float u0 = 1, v0 = 1, u1 = 0, v1 = 0;
        for (int i = 0; i < corners; ++i) {
            u0 = std::min(u0, uv[i][0]); u1 = std::max(u1, uv[i][0]);
            v0 = std::min(v0, uv[i][1]); v1 = std::max(v1, uv[i][1]);
        }
        const int x0 = std::clamp(int(u0 * float(page.width)), 0, page.width - 1);
        const int x1 = std::clamp(int(u1 * float(page.width)), x0, page.width - 1);
        const int y0 = std::clamp(int(v0 * float(page.height)), 0, page.height - 1);
        const int y1 = std::clamp(int(v1 * float(page.height)), y0, page.height - 1);
        const auto key = std::array<int, 5>{texture, x0, y0, x1, y1};
        const auto known = means_.find(key);
        if (known != means_.end()) return known->second;
        Colour sum;
        float n = 0;
        for (int y = y0; y <= y1; y += 2)
            for (int x = x0; x <= x1; x += 2) {
                const uint8_t* p = &page.pixels[(size_t(y) * size_t(page.width) + size_t(x)) * 4];
                sum.r += p[0]; sum.g += p[1]; sum.b += p[2];
                n += 255.0f;
            }
        const Colour mean{sum.r / n, sum.g / n, sum.b / n};
        means_[key] = mean;
        return mean;
    }

private:
    const RgbaImage& Page(int texture) {
        auto it = pages_.find(texture);
        if (it != pages_.end()) return it->second;
        RgbaImage page;
        const std::filesystem::path file = stem_.string() + char('a' + texture) + ".bmp";
        if (std::filesystem::is_regular_file(file)) {
            try {
                page = LoadImageRgba(file.string(), false);
            } catch (const std::exception&) {
                page = RgbaImage{};
            }
        }
        return pages_.emplace(texture, std::move(page)).first->second;
    }

    std::filesystem::path stem_;
    std::map<int, RgbaImage> pages_;
    std::map<std::array<int, 5>, Colour> means_;
};

struct Raster {
    int w = kWidth * kSuper, h = kHeight * kSuper;
    std::vector<Colour> colour = std::vector<Colour>(size_t(w) * size_t(h), Colour{0.16f, 0.2f, 0.26f});
    std::vector<float> top = std::vector<float>(size_t(w) * size_t(h), std::numeric_limits<float>::infinity());
};

struct Point {
    float x, y, height;
};

float Edge(const Point& a, const Point& b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }

// One triangle, flat coloured; the highest face (smallest y) wins a pixel.
void FillTriangle(Raster& r, Point a, Point b, Point c, Colour colour) {
    const float area = Edge(a, b, c.x, c.y);
    if (std::fabs(area) < 1e-6f) return;
    const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(r.w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(r.h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float w0 = Edge(b, c, px, py) / area, w1 = Edge(c, a, px, py) / area, w2 = Edge(a, b, px, py) / area;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float height = w0 * a.height + w1 * b.height + w2 * c.height;
            const size_t i = size_t(y) * size_t(r.w) + size_t(x);
            if (height < r.top[i]) {
                r.top[i] = height;
                r.colour[i] = colour;
            }
        }
}

Image Resolve(const Raster& r) {
    Image img(kWidth, kHeight);
    auto at = [&](int x, int y) { return size_t(std::clamp(y, 0, r.h - 1)) * size_t(r.w) + size_t(std::clamp(x, 0, r.w - 1)); };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Colour sum;
            for (int sy = 0; sy < kSuper; ++sy)
                for (int sx = 0; sx < kSuper; ++sx) {
                    const int px = x * kSuper + sx, py = y * kSuper + sy;
                    Colour c = r.colour[at(px, py)];
                    // A step up towards the viewer next to this pixel: a light rim.
                    const float here = r.top[at(px, py)];
                    const float around = std::min({r.top[at(px - 1, py)], r.top[at(px + 1, py)], r.top[at(px, py - 1)],
                                                   r.top[at(px, py + 1)]});
                    if (std::isfinite(here) && around < here - 60.0f) c = {c.r * 0.55f, c.g * 0.55f, c.b * 0.55f};
                    sum.r += c.r; sum.g += c.g; sum.b += c.b;
                }
            const float n = float(kSuper * kSuper);
            img.Set(x, y, Argb(int(std::clamp(sum.r / n, 0.0f, 1.0f) * 255.0f + 0.5f),
                               int(std::clamp(sum.g / n, 0.0f, 1.0f) * 255.0f + 0.5f),
                               int(std::clamp(sum.b / n, 0.0f, 1.0f) * 255.0f + 0.5f)));
        }
    return img;
}

// The top view of one level folder; false when its files cannot be read.
bool DrawLevelTopView(const std::filesystem::path& dir, const std::string& folder, Image& picture) {
    const std::vector<uint8_t> worldBytes = ReadFileBytes(dir / (folder + ".w"));
    const std::vector<uint8_t> collisionBytes = ReadFileBytes(dir / (folder + ".ncp"));
    WORLD_FILE_DATA world;
    std::vector<COLL_POLY_RECORD> walls;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    ks::ByteReader worldReader(worldBytes), collisionReader(collisionBytes);
    if (!ReadWorldFileData(worldReader, world) || !ReadCollisionFileData(collisionReader, walls, grid, hasGrid) ||
        walls.empty())
        return false;

    float xmin = 1e30f, xmax = -1e30f, zmin = 1e30f, zmax = -1e30f;
    for (const COLL_POLY_RECORD& p : walls) {
        xmin = std::min(xmin, p.box.xmin); xmax = std::max(xmax, p.box.xmax);
        zmin = std::min(zmin, p.box.zmin); zmax = std::max(zmax, p.box.zmax);
    }
    const float spanX = std::max(1.0f, xmax - xmin) * 1.08f, spanZ = std::max(1.0f, zmax - zmin) * 1.08f;
    const float scale = std::min(float(kWidth * kSuper) / spanX, float(kHeight * kSuper) / spanZ);
    const float cx = (xmin + xmax) / 2.0f, cz = (zmin + zmax) / 2.0f;
    // Faces well above the highest ground a car can stand on (a ceiling, its
    // beams, lamps) would hide the level: they are left out.
    float highestGround = 0.0f;
    for (const COLL_POLY_RECORD& p : walls)
        if (p.plane.n[1] < -0.5f) highestGround = std::min(highestGround, p.box.ymin);
    const float overhead = highestGround - 400.0f;
    // x to the right, z up the picture.
    auto project = [&](const WORLD_VERTEX_RECORD& v) {
        return Point{float(kWidth * kSuper) / 2.0f + (v.pos[0] - cx) * scale,
                     float(kHeight * kSuper) / 2.0f - (v.pos[2] - cz) * scale, v.pos[1]};
    };

    PageColours pages(dir / folder);
    Raster raster;
    for (const WORLD_MESH_DATA& mesh : world.meshes)
        for (const WORLD_POLY_RECORD& poly : mesh.polys) {
            const int corners = (poly.flags & WORLD_POLY_QUAD) ? 4 : 3;
            bool valid = true;
            float normalY = 0, highest = 0;
            Colour lit;
            for (int i = 0; i < corners; ++i) {
                if (poly.vertex[i] >= mesh.vertices.size()) valid = false;
                else {
                    normalY += mesh.vertices[poly.vertex[i]].normal[1];
                    highest = std::min(highest, mesh.vertices[poly.vertex[i]].pos[1]);
                }
                lit.r += float((poly.colour[i] >> 16) & 255) / 255.0f / float(corners);
                lit.g += float((poly.colour[i] >> 8) & 255) / 255.0f / float(corners);
                lit.b += float(poly.colour[i] & 255) / 255.0f / float(corners);
            }
            // Only faces that look up (+y is down) are seen from above.
            if (!valid || normalY / float(corners) > -0.3f || (poly.flags & WORLD_POLY_TRANSLUCENT) ||
                highest < overhead)
                continue;
            const Colour texel = (poly.flags & WORLD_POLY_TEXANIM) ? Colour{1, 1, 1} : pages.Mean(poly.texture, poly.uv, corners);
            const Colour colour{texel.r * lit.r, texel.g * lit.g, texel.b * lit.b};
            Point p[4];
            for (int i = 0; i < corners; ++i) p[i] = project(mesh.vertices[poly.vertex[i]]);
            FillTriangle(raster, p[0], p[1], p[2], colour);
            if (corners == 4) FillTriangle(raster, p[0], p[2], p[3], colour);
        }
    picture = Resolve(raster);
    return true;
}

// The picture of a level without its own: a chequered flag on a dusk-blue field.
Image MakeFallbackPreview() {
    Image img(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float t = float(y) / float(kHeight);
            uint32_t c = Argb(int(30 + 40 * t), int(44 + 50 * t), int(84 + 60 * t));
            // The flag waves a little: its squares follow a sine along x.
            const float fx = float(x - 64), fy = float(y - 52) - 8.0f * std::sin(float(x) / 20.0f);
            if (fx >= 0 && fx < 128 && fy >= 0 && fy < 80) {
                const bool dark = ((int(fx) / 16) + (int(fy) / 16)) % 2 == 0;
                c = dark ? Argb(28, 28, 32) : Argb(236, 236, 232);
            }
            if (x >= 58 && x < 64 && y >= 44 && y < 170) c = Argb(150, 120, 80);   // the pole
            img.Set(x, y, c);
        }
    return img;
}

} // namespace

void GenerateLevelPreviews(Output& out, bool withFallback)
{
    const std::filesystem::path levels = out.Root() / "levels";
    if (std::filesystem::is_directory(levels)) {
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(levels))
            if (entry.is_directory()) folders.push_back(entry.path().filename().string());
        std::sort(folders.begin(), folders.end());
        for (const std::string& folder : folders) {
            Image picture;
            if (!DrawLevelTopView(levels / folder, folder, picture)) picture = MakeFallbackPreview();
            out.Bmp24("gfx/" + folder + ".bmp", picture);
        }
    }
    if (withFallback) out.Bmp24("gfx/Tolvern.bmp", MakeFallbackPreview());
}

} // namespace content
