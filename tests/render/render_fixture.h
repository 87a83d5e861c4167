// A frame opened on a recording back-end, with the 2-D globals at their
// defaults, for the draw-list, primitive and facade tests.
#pragma once
#include <gtest/gtest.h>

#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace kstest {

inline void ResetDrawGlobals() {
    gDrawState = DrawState{};
    gUiPass = 0;
    gAspectScale = 1.0f;
    gUiTransform[0] = 1.0f;
    gUiTransform[1] = 0.0f;
    gUiTransform[2] = 0.0f;
    gForceUiAspect = 0;
    gTriangleBatchHook = nullptr;
    gViewportFollowsCanvas = 0;
}

class RenderFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDrawGlobals();
        facade = CreateRendererFacade(CreateRecordingBackend());
        recorder = GetRecordingBackend(facade);
        BeginRenderFrame(facade);
    }
    void TearDown() override {
        DestroyRenderer(facade);
        ResetDrawGlobals();
    }

    RendererFacade facade;
    RecordingBackend* recorder = nullptr;
};

// A canvas vertex whose colour tags it with a number.
inline DrawVertex CanvasVertex(float x, float y, uint32_t tag = 0) {
    DrawVertex v{};
    v.x = x;
    v.y = y;
    v.w = 1.0f;
    v.colour = tag;
    return v;
}

}  // namespace kstest
