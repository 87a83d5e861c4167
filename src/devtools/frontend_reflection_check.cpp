// CHECK_LIGHTING and CHECK_SHADOW: the frontend world's dynamic lights, car
// shadows and mirror copies each change the picture the GPU draws.
#include "devtools/devtools_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "objects/objects_services.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/scene_services.h"

namespace {

// One frontend world frame without the menus over it, read back.
std::vector<uint8_t> RenderFrontendTestFrame(RendererFacade& renderer, RenderWorldHolder& holder) {
    BeginRenderFrame(renderer);
    SetUiPass(false);
    RenderWorldPass(holder);
    RenderSceneObjects();
    PrepareFrameFacesPlain();
    DrawCarShadows();
    EndRenderFrame();
    std::vector<uint8_t> pixels;
    ReadFramePixels(renderer, pixels);
    // An empty read-back would otherwise compare as zero changed pixels and look like a feature
    // without effect.
    if (pixels.empty()) throw std::runtime_error("Frontend test frame could not be read back");
    return pixels;
}

struct FRAME_DIFFERENCE {
    size_t changed = 0;    // RGB differs
    size_t darkened = 0;   // the first frame is clearly darker
};

FRAME_DIFFERENCE CompareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    FRAME_DIFFERENCE d;
    // Four bytes make a pixel and the shorter frame sets the count. The fourth byte is not
    // compared.
    const size_t n = std::min(a.size(), b.size()) / 4;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &a[i * 4];
        const uint8_t* q = &b[i * 4];
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++d.changed;
        // The margin of 3 ignores tiny differences: channel sums of 300 against 303 do not count,
        // 300 against 304 do.
        if (int(p[0]) + p[1] + p[2] + 3 < int(q[0]) + q[1] + q[2]) ++d.darkened;
    }
    return d;
}

} // namespace

// Draws the same scene with all three features on, then with one off at a time, and requires
// enough pixels to differ between the pictures.
void TestFrontendReflections(RendererFacade& renderer, RenderWorldHolder& holder, bool shadow) {
    const RENDER_OPTIONS saved = gRenderOptions;
    gRenderOptions.dynamicLights = 1;
    gRenderOptions.mirrors = 1;
    gRenderOptions.shadows = 1;
    const std::vector<uint8_t> lit = RenderFrontendTestFrame(renderer, holder);

    if (shadow) gRenderOptions.shadows = 0;
    else gRenderOptions.dynamicLights = 0;
    const std::vector<uint8_t> without = RenderFrontendTestFrame(renderer, holder);
    const FRAME_DIFFERENCE pass = CompareFrames(lit, without);
    std::printf("Frontend %s: changed=%zu darkened=%zu\n", shadow ? "shadows" : "lighting", pass.changed,
                pass.darkened);
    std::fflush(stdout);
    // The first frame has the shadows, so for that check it must also be darker in at least 100
    // pixels. A change of colour alone is not enough.
    if (pass.changed < 100 || (shadow && pass.darkened < 100)) {
        gRenderOptions = saved;
        throw std::runtime_error("Frontend lighting/shadow pass had no visible effect");
    }

    // Lights and shadows go back on so that the mirrors are the only difference from the first
    // frame.
    gRenderOptions.dynamicLights = 1;
    gRenderOptions.shadows = 1;
    gRenderOptions.mirrors = 0;
    const std::vector<uint8_t> unmirrored = RenderFrontendTestFrame(renderer, holder);
    const FRAME_DIFFERENCE mirrors = CompareFrames(lit, unmirrored);
    if (mirrors.changed < 1000) {
        gRenderOptions = saved;
        throw std::runtime_error("Frontend mirror pass had no visible effect");
    }
    std::printf("PASS frontend GPU reflections: %zu changed pixels\n", mirrors.changed);
    std::fflush(stdout);

    gRenderOptions.dynamicLights = saved.dynamicLights;
    gRenderOptions.mirrors = saved.mirrors;
    gRenderOptions.shadows = saved.shadows;
    // Draws once more with the caller's options back in place. The pixels are not used.
    RenderFrontendTestFrame(renderer, holder);
}
