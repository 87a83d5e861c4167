// Stand-ins until the car preview dialog and the car strip are built: they
// draw nothing and the strip is never picked from. The view angles are kept.
#include <utility>

#include "frontend/preview/car_preview.h"

CarPreviewState gCarPreview;

namespace {
CarPreviewState sPlayerPreviews[4];
}

void ResetCarPreviewView() {
    gCarPreview.yaw = 2.5f;
    gCarPreview.pitch = 0.35f;
    gCarPreview.dragging = 0;
}

void SwapCarPreviewState(int32_t player) {
    if (player >= 0 && player < 4) std::swap(gCarPreview, sPlayerPreviews[player]);
}

void DrawCarPreviewDialog(int32_t, bool, float, float, float, float) {}

int32_t DrawCarStrip(const int32_t*, int32_t, float, int32_t, bool, bool, int32_t* opened) {
    if (opened) *opened = 0;
    return -1;
}
