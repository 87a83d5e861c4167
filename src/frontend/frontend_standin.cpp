// Stand-ins until the rest of the menus and the frontend are built. The
// intro ends as soon as it starts.
#include "frontend/frontend_services.h"

#include "platform/not_in_build.h"

static const char kMenuSystem[] = "the menu system";
void TestIntroSounds() { throw ks::NotInBuild(kMenuSystem); }

void StartIntroSequence(RenderWorldHolder&) {}
int UpdateIntroFrame(int) { return 1; }
void DrawIntroFrame(RenderWorldHolder&) {}
void EndIntroSequence() {}
void FillLevelLabelIds() {}
uint8_t gSelectionPreviewFlags[2] = {};
