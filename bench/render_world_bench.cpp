// Building the render world of a level: the world file read mesh by mesh, the
// instances placed from the .fin with their models, the texture pages loaded
// (into a back-end without a device). Worlds near the reader's limits are
// written once into a scratch data folder; the largest generated level is
// measured too when game/ holds it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level/instance_file_format.h"
#include "level/render_world.h"
#include "level/world_file_format.h"
#include "render/bmp_file_format.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 8;

void Write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

WORLD_POLY_RECORD Quad(uint16_t first, int16_t page) {
    WORLD_POLY_RECORD p{};
    p.flags = WORLD_POLY_QUAD;
    p.texture = page;
    for (uint16_t k = 0; k < 4; ++k) {
        p.vertex[k] = uint16_t(first + k);
        p.colour[k] = 0xFF808080u;
        p.uv[k][0] = float(k & 1);
        p.uv[k][1] = float(k >> 1);
    }
    return p;
}

// A row of four quads, a piece of road with its kerbs.
void WriteFourQuadMesh(ks::ByteWriter& w, float x, float z, int16_t page) {
    WORLD_MESH_HEADER h{};
    h.centre[0] = x, h.centre[2] = z, h.radius = 60.0f;
    h.xmin = x, h.xmax = x + 40, h.zmin = z, h.zmax = z + 10;
    h.polyCount = 4;
    h.vertexCount = 16;
    WriteWorldMeshHeader(w, h);
    for (uint16_t q = 0; q < 4; ++q) WriteWorldPoly(w, Quad(uint16_t(q * 4), int16_t((page + q) % kPages)));
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 4; ++k)
            WriteWorldVertex(w, WORLD_VERTEX_RECORD{{x + float(q * 10 + (k & 1) * 10), 0.0f, z + float((k >> 1) * 10)},
                                                    {0.0f, -1.0f, 0.0f}});
}

// An 18-polygon prop: a box of twelve triangles and six more on its top.
std::vector<uint8_t> PropModel() {
    MODEL_LOD_DATA lod;
    for (int i = 0; i < 8; ++i)
        lod.vertices.push_back({{float(i & 1) * 20, float((i >> 1) & 1) * -20, float(i >> 2) * 20}, {0, -1, 0}});
    for (int t = 0; t < 18; ++t) {
        WORLD_POLY_RECORD p{};
        p.texture = int16_t(t % kPages);
        p.vertex[0] = uint16_t(t % 8), p.vertex[1] = uint16_t((t + 1) % 8), p.vertex[2] = uint16_t((t + 3) % 8);
        for (uint32_t& c : p.colour) c = 0xFF606060u;
        lod.polys.push_back(p);
    }
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return w.bytes;
}

// levels/<name>/<name>.w with `meshes` four-quad meshes, and a .fin with
// `instances` props when instances > 0; texture pages a..h.
void WriteLevel(const fs::path& root, const std::string& name, int meshes, int instances) {
    const fs::path dir = root / "levels" / name;
    ks::ByteWriter w;
    w.U32(uint32_t(meshes));
    for (int m = 0; m < meshes; ++m) WriteFourQuadMesh(w, float(m % 200) * 50, float(m / 200) * 20, int16_t(m % kPages));
    w.U32(0);  // no big cubes: the render world stops reading after the meshes
    Write(dir / (name + ".w"), w.bytes);
    if (instances > 0) {
        Write(dir / "crate.prm", PropModel());
        std::vector<FIN_RECORD> recs(static_cast<size_t>(instances));
        for (int i = 0; i < instances; ++i) {
            FIN_RECORD& r = recs[size_t(i)];
            std::memcpy(r.model, "crate", 5);
            r.flags = 0x10;
            r.red = int8_t(i % 20);
            r.pos[0] = float(i % 64) * 150, r.pos[2] = float(i / 64) * 150;
            r.matrix[0] = r.matrix[4] = r.matrix[8] = 1.0f;
        }
        ks::ByteWriter f;
        WriteFinFile(f, recs);
        Write(dir / (name + ".fin"), f.bytes);
    }
    for (int page = 0; page < kPages; ++page) {
        ks::ByteWriter b;
        WriteBmp24(b, 256, 256, std::vector<uint8_t>(256 * 256 * 4, uint8_t(40 + page * 20)));
        Write(dir / (name + RenderWorldPageSuffix(page) + ".bmp"), b.bytes);
    }
}

// The scratch data folder, written at the first use and removed at exit.
const fs::path& Scratch() {
    static const fs::path root = [] {
        char pattern[] = "/tmp/kestrune-render-world-bench-XXXXXX";
        fs::path dir = mkdtemp(pattern);
        WriteLevel(dir, "limits", 20000, 4096);
        WriteLevel(dir, "meshes", 20000, 0);
        WriteLevel(dir, "props", 0, 4096);
        ks::ByteWriter error;
        MODEL_LOD_DATA lod;
        WriteModelFile(error, {lod});
        Write(dir / "models/error.mdl", error.bytes);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Scratch(), ec);
        });
        return dir;
    }();
    return root;
}

void LoadLevel(benchmark::State& state, const fs::path& dataFolder, const char* levelPath) {
    const fs::path previous = fs::current_path();
    fs::current_path(dataFolder);
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    for (auto _ : state) {
        LoadRenderWorld(*holder, std::string(levelPath));
        benchmark::DoNotOptimize(holder->World());
    }
    state.counters["polygons"] = double(GetRenderWorldPolygonCount(*holder));
    state.counters["instances"] = double(GetRenderWorldInstanceCount(*holder));
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    fs::current_path(previous);
}

// 20,000 meshes of four quads and 4,096 placed 18-polygon props: both limits at once.
void BM_RenderWorldAtBothLimits(benchmark::State& state) { LoadLevel(state, Scratch(), "D:\\levels\\limits"); }
void BM_RenderWorld20000Meshes(benchmark::State& state) { LoadLevel(state, Scratch(), "D:\\levels\\meshes"); }
void BM_RenderWorld4096Instances(benchmark::State& state) { LoadLevel(state, Scratch(), "D:\\levels\\props"); }

// The largest generated level, as the game loads it.
void BM_RenderWorldGeneratedTrack20(benchmark::State& state) {
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    if (!fs::exists(game / "levels/track_20/track_20.w")) {
        state.SkipWithError("no generated content (run scripts/content)");
        return;
    }
    LoadLevel(state, game, "D:\\levels\\track_20");
}

BENCHMARK(BM_RenderWorldAtBothLimits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWorld20000Meshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWorld4096Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWorldGeneratedTrack20)->Unit(benchmark::kMillisecond);

} // namespace
