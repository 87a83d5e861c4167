// Stand-ins until the rest of the menus and the frontend are built. The
// intro ends as soon as it starts.
#include "frontend/frontend_services.h"

#include "platform/not_in_build.h"

bool IsEditingCustomCupRound(const MENU_STATE*) { return false; }

static const char kMenuSystem[] = "the menu system";
void RunCustomCupTests() { throw ks::NotInBuild(kMenuSystem); }
void CheckCustomCupRound(int32_t) { throw ks::NotInBuild(kMenuSystem); }
int32_t PickCupBotCars(int32_t, int32_t, int32_t) { throw ks::NotInBuild("the custom championships"); }
void TestIntroSounds() { throw ks::NotInBuild(kMenuSystem); }

void StartIntroSequence(RenderWorldHolder&) {}
int UpdateIntroFrame(int) { return 1; }
void DrawIntroFrame(RenderWorldHolder&) {}
void EndIntroSequence() {}
void FillLevelLabelIds() {}
std::vector<CUSTOM_CUP> gCustomCups;
std::wstring gCustomCupTitle;
void ScanCustomCups() {}
std::wstring gCustomCupLabel;
void FormatCustomCupLabel() {}
bool CycleCustomCup(int32_t) { return false; }
bool SelectCustomCup() { return false; }
int32_t gCupTrackPickerActive = 0;
uint8_t gSelectionPreviewFlags[2] = {};
