// Stand-ins until the menus and frontend are built: placeholder screens that do
// nothing, no font, no page open and nothing receives typed text. The intro
// ends as soon as it starts.
#include "frontend/frontend_services.h"

#include "platform/not_in_build.h"

#include <cstdio>

// The top-level menu and the press-start screen stand in as empty screens, so
// that a run keeps its frontend (and its frame budget) instead of quitting for
// want of a screen.
class CStateEngine {};
static CStateEngine sTopLevelMenuPlaceholder;
static CStateEngine sSplashScreenPlaceholder;

CStateEngine* gCurrentStateEngine = nullptr;
void ProcessStateEngine(CStateEngine*) {}
void EnterTopLevelMenu() { gCurrentStateEngine = &sTopLevelMenuPlaceholder; }
void EnterSplashScreen() { gCurrentStateEngine = &sSplashScreenPlaceholder; }

MENU_FONT* gMenuFont = nullptr;
int CreateMenuFont() { return 0; }
void DestroyMenuFont() {}
void LoadDefaultTexts() {}
void DrawOverlayText(float, float, unsigned, const wchar_t*, float, bool) {}
float GetOverlayTextHeight(const wchar_t*, float) { return 0.0f; }

void CreateFrontendCamera() {}
void AttachFrontendCamera(CAMERA*) {}
void SetFrontendCameraMoveTime(float) {}
void JumpFrontendCamera(int) {}
void MoveFrontendCamera(int) {}
void UpdateFrontendCamera() {}

void InitScreenOverlayQuad() {}

std::string gFrontendLevelName = "frontend";
std::string GetFrontendLevelPath() { return "levels/" + gFrontendLevelName; }
void LoadFrontendLevelSettings() {}
void LoadFrontendWorld(RenderWorldHolder&) {}
void UpdateFrontendWorld() {}
void FindNameWheelObject() {}
void InitPreviewCarPoses() {}
void LoadFrontendStartData() {}

struct MENU_STATE {};
MENU_STATE gMenu;
void InitMenu(MENU_STATE&) {}
void EmptyMenu(MENU_STATE&) {}
void UpdateMenu(MENU_STATE&) {}
bool IsMenuPageOpen() { return false; }   // no page is ever open
// The pause screen stands in as an empty screen, so that a paused race stays
// paused behind it as it will behind the real one.
static CStateEngine sInGameMenuPlaceholder;
void OpenInGameMenu() { gCurrentStateEngine = &sInGameMenuPlaceholder; }
void DrawScreenFlash() {}
void DemoCarControl(PLAYER_SLOT*) {}   // the demo cars stand
bool IsEditingCustomCupRound(const MENU_STATE*) { return false; }
bool IsCustomFpsRowSelected(const MENU_STATE*) { return false; }
bool IsTextInputWanted() { return false; }
void TextEntryChar(uint32_t) {}
void ResetMenuTitle() {}
void UpdateMenuTitle() {}
bool gMenuTitlePresent = false;
std::string GetMenuTitleText() { return std::string(); }  // no page is ever open
int32_t GetMenuCurrentItem() { return -1; }

static const char kMenuSystem[] = "the menu system";
void TypeTextEntry(const std::string&) { throw ks::NotInBuild(kMenuSystem); }
void TestMenuSelectSkipsValueRows(int32_t) { throw ks::NotInBuild(kMenuSystem); }
void TestVideoMenu() { throw ks::NotInBuild(kMenuSystem); }
void TestMenuTitleScramble() { throw ks::NotInBuild(kMenuSystem); }
void RunCustomCupTests() { throw ks::NotInBuild(kMenuSystem); }
void CheckCustomCupRound(int32_t) { throw ks::NotInBuild(kMenuSystem); }
void TestFrontendEffects(const std::string&) { throw ks::NotInBuild(kMenuSystem); }
void TestFrontendDemoCars() { throw ks::NotInBuild(kMenuSystem); }
void TestIntroSounds() { throw ks::NotInBuild(kMenuSystem); }
bool CarPreviewIsStationary() { throw ks::NotInBuild(kMenuSystem); }

void LoadLoadingScreen() {}
void DrawLoadingScreen(int) {}
void DrawIntroPicture(int) {}
void StartIntroSequence(RenderWorldHolder&) {}
int UpdateIntroFrame(int) { return 1; }
void DrawIntroFrame(RenderWorldHolder&) {}
void EndIntroSequence() {}
void ShowPendingContentError() {}
void ReleaseHelpWeaponsTexture() {}

// The report line is printed; the message screen comes with the menus.
void ReportContentError(const char* what, const char* detail) {
    std::fprintf(stderr, "CONTENT ERROR: %s: %s\n", what ? what : "Content", detail ? detail : "Load failed");
    std::fflush(stderr);
}
void FillLevelLabelIds() {}
std::vector<CUSTOM_CUP> gCustomCups;
void ScanCustomCups() {}
int32_t gCupTrackPickerActive = 0;
int32_t gBackdropPickerActive = 0;
bool gBackdropChangeRequested = false;
int32_t gSelectedLevelIndices[2] = {};
uint8_t gSelectionPreviewFlags[2] = {};
char gSelectedTrackPath[260] = {};
const wchar_t* gTextTable[576] = {};

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}
