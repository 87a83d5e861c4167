// Stand-ins until the menus and frontend are built: no screen, no font, no fade,
// no page open and nothing receives typed text.
#include "frontend/frontend_services.h"

#include <cstdio>

CStateEngine* gCurrentStateEngine = nullptr;
void ProcessStateEngine(CStateEngine*) {}
void EnterTopLevelMenu() {}

MENU_FONT* gMenuFont = nullptr;
int CreateMenuFont() { return 0; }
void DestroyMenuFont() {}
void LoadDefaultTexts() {}
void DrawOverlayText(float, float, unsigned, const wchar_t*, float, bool) {}
float GetOverlayTextHeight(const wchar_t*, float) { return 0.0f; }

void CreateFrontendCamera() {}
void SetFrontendCameraMoveTime(float) {}
void JumpFrontendCamera(int) {}
void MoveFrontendCamera(int) {}
void UpdateFrontendCamera() {}

void InitScreenOverlayQuad() {}
void SetScreenFade(int mode) { gScreenFadeMode = mode; }
void UpdateScreenFade() {}
int gScreenFadeMode = 0;
float gScreenFadeAmount = 0.0f;

std::string gFrontendLevelName = "frontend";
std::string GetFrontendLevelPath() { return "levels/" + gFrontendLevelName; }
void LoadFrontendLevelSettings() {}
void LoadFrontendWorld(RenderWorldHolder&) {}
void UpdateFrontendWorld() {}

struct MENU_STATE {};
MENU_STATE gMenu;
void InitMenu(MENU_STATE&) {}
void UpdateMenu(MENU_STATE&) {}
bool IsEditingCustomCupRound(const MENU_STATE*) { return false; }
bool IsCustomFpsRowSelected(const MENU_STATE*) { return false; }
bool IsTextInputWanted() { return false; }
void TextEntryChar(uint32_t) {}
void ResetMenuTitle() {}
void UpdateMenuTitle() {}
bool gMenuTitlePresent = false;

void DrawLoadingScreen(int) {}
void DrawIntroPicture(int) {}
void DrawIntroFrame(RenderWorldHolder&) {}
void ShowPendingContentError() {}
void ReleaseHelpWeaponsTexture() {}

// The report line is printed; the message screen comes with the menus.
void ReportContentError(const char*, const char* detail) {
    std::fprintf(stderr, "CONTENT ERROR: %s\n", detail ? detail : "");
    std::fflush(stderr);
}
void FillLevelLabelIds() {}
std::vector<CUSTOM_CUP> gCustomCups;
void ScanCustomCups() {}
int32_t gCupTrackPickerActive = 0;
int32_t gBackdropPickerActive = 0;
int32_t gSelectedLevelIndices[2] = {};
uint8_t gSelectionPreviewFlags[2] = {};
char gSelectedTrackPath[260] = {};
const wchar_t* gTextTable[576] = {};

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}
