// Writes damaged copies of generated content files for the scenarios that run
// the game on them (run_with_broken_file.sh --rewrite):
//
//   kestrune_fixture_writer large-ncp IN OUT
//       a level collision file with the polygons of IN, filled up to 65,535
//       with small squares beyond the level's edge, and a grid of two cells
//       over the whole level that each list every polygon (7.9 MB);
//   kestrune_fixture_writer drop-last-poly IN OUT
//       a level collision file with the last polygon of IN left out, and its
//       grid with every entry naming that polygon;
//   kestrune_fixture_writer hull-sphere-radius RADIUS IN OUT
//       a hull file whose first sphere has the given radius;
//   kestrune_fixture_writer wav-rate RATE IN OUT
//       a WAV file whose "fmt " chunk (the first chunk) names another sample rate;
//   kestrune_fixture_writer wav-resample RATE IN OUT
//       the sound of a WAV file resampled (linearly) to another rate, in the
//       same sample format.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "physics/collision_file_format.h"
#include "platform/binary_io.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int LargeNcp(const char* in, const char* out)
{
    const std::vector<uint8_t> bytes = ReadAll(in);
    ks::ByteReader r(bytes);
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    if (!ReadCollisionFileData(r, polys, grid, hasGrid) || polys.empty() || polys.size() >= 65535) {
        std::fprintf(stderr, "large-ncp: %s is not a level collision file\n", in);
        return 1;
    }
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (const COLL_POLY_RECORD& p : polys) {
        x0 = std::fmin(x0, p.box.xmin);
        x1 = std::fmax(x1, p.box.xmax);
        z0 = std::fmin(z0, p.box.zmin);
        z1 = std::fmax(z1, p.box.zmax);
    }
    // Squares of 8 units in rows of 256 beyond the level's far x edge, at
    // heights that repeat every 97 rows of 3 units.
    for (uint32_t k = 0; polys.size() < 65535; ++k) {
        const float x = x1 + 1000.0f + float(k % 256) * 10.0f, z = z0 + float(k / 256) * 10.0f;
        const float y = -float(k % 97) * 3.0f;
        const float pts[4][3] = {{x, y, z}, {x, y, z + 8}, {x + 8, y, z + 8}, {x + 8, y, z}};
        polys.push_back(MakeCollPoly(pts, 4, 0, 0));
    }
    // Two cells side by side over the level, each listing every polygon in a
    // shuffled order.
    const float margin = 100.0f;
    const float size = std::fmax((x1 - x0) * 0.5f, z1 - z0) + 2.0f * margin;
    grid.header = {x0 - margin, z0 - margin, 2.0f, 1.0f, size};
    std::vector<int32_t> order(polys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    uint32_t state = 12345;
    for (size_t i = order.size() - 1; i > 0; --i) {
        state = state * 214013u + 2531011u;
        std::swap(order[i], order[(state >> 8) % (i + 1)]);
    }
    grid.cells = {order, order};
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    return WriteAll(out, w.bytes) ? 0 : 1;
}

int HullSphereRadius(const char* radius, const char* in, const char* out)
{
    const std::vector<uint8_t> bytes = ReadAll(in);
    ks::ByteReader r(bytes);
    std::vector<HULL_DATA> hulls;
    std::vector<HULL_SPHERE> spheres;
    if (!ReadHullFileData(r, hulls, spheres) || spheres.empty()) {
        std::fprintf(stderr, "hull-sphere-radius: %s is not a hull file with spheres\n", in);
        return 1;
    }
    spheres[0].radius = std::strtof(radius, nullptr);
    ks::ByteWriter w;
    WriteHullFile(w, hulls, spheres);
    return WriteAll(out, w.bytes) ? 0 : 1;
}

} // namespace

int WavRate(const char* rate, const char* in, const char* out)
{
    std::vector<uint8_t> bytes = ReadAll(in);
    if (bytes.size() < 36 || std::string(bytes.begin() + 12, bytes.begin() + 16) != "fmt ") {
        std::fprintf(stderr, "wav-rate: %s has no leading fmt chunk\n", in);
        return 1;
    }
    const uint32_t hz = static_cast<uint32_t>(std::strtoul(rate, nullptr, 10));
    const uint32_t blockAlign = bytes[32] | bytes[33] << 8;
    const uint32_t values[2] = {hz, hz * blockAlign};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) bytes[24 + 4 * k + b] = static_cast<uint8_t>(values[k] >> (8 * b));
    return WriteAll(out, bytes) ? 0 : 1;
}

int WavResample(const char* rate, const char* in, const char* out)
{
    SF_INFO info{};
    SNDFILE* source = sf_open(in, SFM_READ, &info);
    if (!source) {
        std::fprintf(stderr, "wav-resample: %s: %s\n", in, sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> from(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(source, from.data(), info.frames);
    sf_close(source);
    const int hz = std::atoi(rate);
    if (got != info.frames || info.frames < 2 || hz <= 0) {
        std::fprintf(stderr, "wav-resample: cannot resample %s to %s Hz\n", in, rate);
        return 1;
    }
    const double ratio = double(info.samplerate) / hz;
    const sf_count_t frames = sf_count_t(double(info.frames - 1) / ratio) + 1;
    std::vector<float> to(size_t(frames) * size_t(info.channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        const double p = double(i) * ratio;
        const sf_count_t j = std::min<sf_count_t>(sf_count_t(p), info.frames - 2);
        const float t = float(p - double(j));
        for (int c = 0; c < info.channels; ++c) {
            const float a = from[size_t(j * info.channels + c)], b = from[size_t((j + 1) * info.channels + c)];
            to[size_t(i * info.channels + c)] = a + (b - a) * t;
        }
    }
    info.samplerate = hz;
    SNDFILE* target = sf_open(out, SFM_WRITE, &info);
    if (!target) {
        std::fprintf(stderr, "wav-resample: %s: %s\n", out, sf_strerror(nullptr));
        return 1;
    }
    const bool written = sf_writef_float(target, to.data(), frames) == frames;
    sf_close(target);
    return written ? 0 : 1;
}

int DropLastPoly(const char* in, const char* out)
{
    const std::vector<uint8_t> bytes = ReadAll(in);
    ks::ByteReader r(bytes);
    std::vector<COLL_POLY_RECORD> polys;
    COLL_GRID_DATA grid;
    bool hasGrid = false;
    if (!ReadCollisionFileData(r, polys, grid, hasGrid) || polys.empty() || !hasGrid) {
        std::fprintf(stderr, "drop-last-poly: %s is not a level collision file\n", in);
        return 1;
    }
    polys.pop_back();
    const int32_t gone = int32_t(polys.size());
    for (std::vector<int32_t>& cell : grid.cells) cell.erase(std::remove(cell.begin(), cell.end(), gone), cell.end());
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    return WriteAll(out, w.bytes) ? 0 : 1;
}

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "large-ncp" && argc == 4) return LargeNcp(argv[2], argv[3]);
    if (what == "drop-last-poly" && argc == 4) return DropLastPoly(argv[2], argv[3]);
    if (what == "hull-sphere-radius" && argc == 5) return HullSphereRadius(argv[2], argv[3], argv[4]);
    if (what == "wav-rate" && argc == 5) return WavRate(argv[2], argv[3], argv[4]);
    if (what == "wav-resample" && argc == 5) return WavResample(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: kestrune_fixture_writer large-ncp IN OUT | hull-sphere-radius RADIUS IN OUT | "
                         "wav-rate RATE IN OUT | wav-resample RATE IN OUT\n");
    return 2;
}
