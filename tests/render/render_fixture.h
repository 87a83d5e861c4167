// A frame opened on a recording back-end, with the 2-D globals at their
// defaults, for the draw-list, primitive and facade tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

#include "render/draw_list.h"
#include "render/primitives.h"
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

// The rectangle a batch of gFrameVertices covers.
struct BATCH_BOUNDS {
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
};
inline BATCH_BOUNDS BatchBounds(const DrawBatch& batch) {
    BATCH_BOUNDS b;
    for (uint32_t v = 0; v < batch.vertexCount; v++) {
        const DrawVertex& vertex = gFrameVertices[batch.firstVertex + v];
        b.left = std::min(b.left, vertex.x);
        b.right = std::max(b.right, vertex.x);
        b.top = std::min(b.top, vertex.y);
        b.bottom = std::max(b.bottom, vertex.y);
    }
    return b;
}

// A canvas vertex; tests tag it with a number in its colour.
using ::CanvasVertex;

}  // namespace kstest
