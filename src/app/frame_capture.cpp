/*
 * Reads the rendered frame back, packs it into an uncompressed picture file, and lets online test
 * runs take such pictures at chosen moments. Pixels go from ReadFramePixels through the lit-pixel
 * count and the encoder to the path in gCaptureFilePath. That path is shared state: it must be set
 * before a capture, and the hooks put the default back afterwards. The frame loop calls the hooks
 * before it begins a new frame, so their pictures show the frame drawn in the previous step.
 */
#include "app/frame_capture.h"

#include "app/frame_loop.h"
#include "frontend/frontend_services.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "platform/binary_io.h"
#include "race/race_services.h"
#include "render/renderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

std::string gCaptureFilePath = kDefaultCaptureFilePath;

std::vector<uint8_t> EncodeCaptureBmp(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    // Pixel data size without the headers: 640 x 480 gives 1,228,800 bytes, so the file size field
    // holds 1,228,854.
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
    ks::ByteWriter w;
    w.bytes.reserve(54 + pixelBytes);
    w.U8('B');
    w.U8('M');
    w.U32(54 + pixelBytes);
    w.U32(0);
    w.U32(54);          // pixels follow the two headers
    w.U32(40);          // information header size
    w.I32(width);
    w.I32(-height);     // rows top first
    w.U16(1);           // planes
    w.U16(32);          // bits per pixel
    w.U32(0);           // no compression
    w.Zeros(20);        // image size, resolution, palette
    // Stops at whichever is shorter, the buffer or the size given in the header, and never reads a
    // partial pixel. CaptureFrameToBmp resizes the buffer first, so there the two agree.
    for (size_t i = 0; i + 3 < rgba.size() && i < pixelBytes; i += 4) {
        w.U8(rgba[i + 2]);
        w.U8(rgba[i + 1]);
        w.U8(rgba[i]);
        w.U8(rgba[i + 3]);
    }
    return std::move(w.bytes);
}

size_t CountNonBlackPixels(const std::vector<uint8_t>& rgba) {
    size_t lit = 0;
    // Alpha is left out, so an opaque black pixel (0, 0, 0, 255) does not count as lit.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) lit++;
    return lit;
}

void CaptureFrameToBmp(RendererFacade& renderer, bool coverageCheck) {
    std::vector<uint8_t> rgba;
    ReadFramePixels(renderer, rgba);
    int32_t width = 0, height = 0;
    GetRenderFrameSize(renderer, width, height);
    // Makes the buffer match the frame size used in the header. Pixels added here are zero and so
    // count as black.
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    const size_t lit = CountNonBlackPixels(rgba);
    const std::vector<uint8_t> file = EncodeCaptureBmp(width, height, rgba);
    if (FILE* out = std::fopen(gCaptureFilePath.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    // Multiplying before dividing rounds down only once: 640 x 480 needs 204,800 lit pixels.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 2u / 3u;
    const bool fadeSettled = gScreenFadeMode == SCREEN_FADE_NONE || gScreenFadeMode == SCREEN_FADE_IN_DONE;
    // Tested after the file is written, so a failing run still leaves its picture for inspection.
    if (coverageCheck && lit < needed && fadeSettled)
        throw std::runtime_error("Frontend world did not cover the expected viewport");
}

namespace {

// What the online hooks remember for the whole run.
struct ONLINE_HOOK_STATE {
    int32_t lastStarHolder = -1;
    uint64_t holderChangedMs = 0;
    uint32_t capturedNotices = 0;      // bit 1 unclaimed, bit 2 captured
    bool botDebugStarted = false;
    uint64_t botDebugStartMs = 0;
    bool botDebugCaptured = false;
};
ONLINE_HOOK_STATE gOnlineHooks;

uint64_t TickMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

const char* PeerName() { return gOnlineIsHost && gOnlineSessionActive ? "host" : "client"; }

// Captures without the coverage check, because a race view is not bound by the frontend's
// two-thirds rule. The default path is restored for later captures.
void CaptureTo(RendererFacade& renderer, const std::string& path) {
    gCaptureFilePath = path;
    CaptureFrameToBmp(renderer, false);
    gCaptureFilePath = kDefaultCaptureFilePath;
}

} // namespace

void RunOnlineTestHooks(FrameLoopContext& context) {
    if (!IsOnlineTestRun()) return;
    MainLoopState& state = context.state;
    const bool racing = state.raceRunning && state.loadingCountdown == 0 && gRaceStarted;
    // 1. Battle notices: one capture of each kind once it has shown for 300 ms.
    if (std::getenv("KESTRUNE_TEST_BATTLE_NOTICES") && racing) {
        const int32_t holder = GetBattleStarCarrierSlot();
        const uint64_t now = TickMs();
        // A new holder restarts the 300 ms wait, so the picture is not taken while the notice is
        // still changing.
        if (holder != gOnlineHooks.lastStarHolder) {
            gOnlineHooks.lastStarHolder = holder;
            gOnlineHooks.holderChangedMs = now;
        }
        // Slot 0 is a valid holder. The value serves both as the notice kind and as its bit in
        // capturedNotices.
        const uint32_t kind = holder >= 0 ? 2u : 1u;
        if (!(gOnlineHooks.capturedNotices & kind) && now - gOnlineHooks.holderChangedMs > 300) {
            CaptureTo(*context.renderer, std::string("build/battle-notice-") + PeerName() + "-" +
                                             (kind == 2 ? "captured.bmp" : "unclaimed.bmp"));
            gOnlineHooks.capturedNotices |= kind;
        }
    }
    // 2. Bot debug view: one capture after ten seconds of racing.
    if (std::getenv("KESTRUNE_TEST_BOT_DEBUG") && racing) {
        const uint64_t now = TickMs();
        // The ten seconds count from the first racing frame seen here and are not restarted if
        // racing stops in between.
        if (!gOnlineHooks.botDebugStarted) {
            gOnlineHooks.botDebugStarted = true;
            gOnlineHooks.botDebugStartMs = now;
        }
        if (!gOnlineHooks.botDebugCaptured && now - gOnlineHooks.botDebugStartMs > 10000) {
            CaptureTo(*context.renderer, std::string("build/bot-debug-") + PeerName() + ".bmp");
            gOnlineHooks.botDebugCaptured = true;
        }
    }
    // 3. Give the peer time; end the run once the test has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (gOnlineTestPassed) {
        CaptureTo(*context.renderer, std::string("build/online-") + PeerName() + ".bmp");
        // The loop tests this flag at the top of its next step, so the current frame is still
        // drawn and presented.
        state.quitRequested = true;
    }
}
