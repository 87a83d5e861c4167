// Text and menus drawn with the generated menu font on a real back-end (OpenGL
// or Vulkan, the test's parameter) and read back as 640 x 480 RGBA pixels.
// The current folder is the generated content; Start opens a frame and loads
// the font.
#pragma once
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/menu/menu_font.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/text_table.h"
#include "race/race_fixture.h"
#include "render/backend_facade.h"
#include "render/render_fixture.h"
#include "render/texture_loader.h"
#include "scene/texture_pages.h"
#include "test_support.h"

namespace kstest {

class TextReadBackTest : public ::testing::TestWithParam<Backend> {
protected:
    // False when the back-end is not available here (see KS_START_TEXT_OR_SKIP).
    bool Start() {
        ResetDrawGlobals();
        if (!StartBackendFacade(GetParam(), facade, window, skipReason, &skipNeedsDisplay)) return false;
        BeginRenderFrame(facade);
        started = true;
        return CreateMenuFont() == TEXT_OK;
    }
    // The pictures the menus' panels are cut from, as start-up loads them,
    // and the sprite sheet of the framed panel (texture page 81).
    void LoadPanelPictures() {
        gMenuBoxTexture = LoadTexture("gfx/Box.bmp", "gfx/Box_a.bmp", true);
        gMenuHeadingCornerTexture = LoadTexture("gfx/HeadingCornerJoinedHD.png", nullptr);
        gMenuHeadingSocketTexture = LoadTexture("gfx/HeadingSocketHD.png", nullptr);
        LoadTexturePage("gfx/spru.bmp", 81);
    }
    void TearDown() override {
        for (TextureHandle** picture : {&gMenuBoxTexture, &gMenuHeadingCornerTexture, &gMenuHeadingSocketTexture}) {
            if (*picture) ReleaseTextureHandle(*picture);
            *picture = nullptr;
        }
        ReleaseTexturePage(81);
        DestroyMenuFont();
        if (started) DestroyRenderer(facade);
        ResetDrawGlobals();
        DestroyHiddenGlWindow(window);
    }
    // Ends the frame and reads it back.
    void Frame() {
        EndRenderFrame();
        ReadFramePixels(facade, pixels);
        ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    }
    std::array<int, 3> At(int x, int y) const {
        const size_t i = (size_t(y) * 640 + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Pixels of the rectangle whose colour passes the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& colour) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, 480); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 640); ++x) {
                const std::array<int, 3> c = At(x, y);
                n += colour(c[0], c[1], c[2]);
            }
        return n;
    }
    const char* Name() const { return GetParam() == Backend::OpenGl ? "opengl" : "vulkan"; }
    // With the switch `folderVariable` set to a folder, the frame read back is
    // written there as <stem>-<back-end>.png, to be looked at.
    void WriteForViewing(const char* folderVariable, const std::string& stem) const {
        const char* folder = std::getenv(folderVariable);
        if (!folder || !*folder) return;
        std::vector<uint8_t> opaque = pixels;
        for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
        const std::string path = std::string(folder) + "/" + stem + "-" + Name() + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), 640, 480, 4, opaque.data(), 640 * 4), 0) << path;
    }

    ScopedCurrentDir cwd{GeneratedContent()};
    SDL_Window* window = nullptr;
    RendererFacade facade;
    std::vector<uint8_t> pixels;
    std::string skipReason;
    bool skipNeedsDisplay = false;
    bool started = false;
};

} // namespace kstest

// Starts the back-end and the font, or skips the test where the back-end is
// missing (fails where a display is promised); a font that does not load fails.
#define KS_START_TEXT_OR_SKIP()                                                 \
    do {                                                                        \
        if (!Start()) {                                                         \
            if (started) FAIL() << "the generated menu font did not load";      \
            if (skipNeedsDisplay) KS_SKIP_WITHOUT_DISPLAY(skipReason);          \
            GTEST_SKIP() << skipReason;                                         \
        }                                                                       \
    } while (0)
