// libFuzzer target: an object model file read by both of the editor's
// readers, as a placed object's model (BuildDecorationFaces) and as a live
// object's built-in model copied into a level (WriteBuiltinObjectModels), in
// a scratch data folder. Faces that build have every vertex finite.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "editor/object_models.h"

namespace fs = std::filesystem;
using namespace ks_editor;

static void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

static fs::path gScratch;
static void RemoveScratch()
{
    std::error_code ec;
    fs::remove_all(gScratch, ec);
}

static void SetUpFolder()
{
    char pattern[] = "/tmp/kestrune-editor-model-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    gScratch = pattern;
    std::atexit(RemoveScratch);
    fs::create_directories(gScratch / "models");
    fs::create_directories(gScratch / "levels/l");
    for (const char* page : {"la.bmp", "lb.bmp", "lc.bmp"}) std::ofstream(gScratch / "levels/l" / page) << "page";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (SetUpFolder(), true);
    (void)ready;
    std::ofstream(gScratch / "models/fz.m", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Decoration d;
    d.category = 2;
    d.modelPath = "models/fz.m";
    d.texturePath = "levels/l/l";
    d.yawSteps = 3;
    d.position = {100, -50, 200};
    std::vector<fs::path> extra;
    try {
        for (const Face& f : BuildDecorationFaces(d, gScratch, extra)) {
            Check(f.count == 3 || f.count == 4);
            Check(f.texturePage == -1 || (f.texturePage >= 0 && size_t(f.texturePage) < extra.size()));
            for (int i = 0; i < f.count; ++i)
                Check(std::isfinite(f.positions[i].x) && std::isfinite(f.positions[i].y) &&
                      std::isfinite(f.positions[i].z));
        }
    } catch (const std::runtime_error&) {
    }
    EditorTrack t;
    d.category = 1;
    d.liveType = 36;
    t.objects = {d};
    extra.clear();
    try {
        WriteBuiltinObjectModels(t, gScratch, gScratch / "custom", extra);
        Check(extra.size() <= 56);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
