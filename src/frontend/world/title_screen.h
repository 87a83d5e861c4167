// The title screen: "Press START To Play" over the frontend world, the root
// screen of the frontend. Before the prompt it shows every pending unlock
// announcement for five seconds (or until Select or Back). Confirming opens
// the main menu over it; backing out of the main menu brings the title back.
// While its page is up the program logo fades in over the menus.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;

class CSplashScreenStateEngine final : public CStateEngine {
public:
    constexpr CSplashScreenStateEngine() = default;
    const wchar_t* GetName() override;
    // 0 shows the next unlock message or the prompt, 1 waits for the message
    // to close, 2-3 wait for a confirm, 5 pushes the main menu. Always 1.
    int32_t Process() override;
};

extern CSplashScreenStateEngine gSplashScreen;

// The press-start page: no title, no rows, no frame; in from the left, out to
// the bottom.
extern MENU_PAGE gPressStartPage;
extern int32_t gTitleConfirmed;               // the player confirmed on the press-start page
extern wchar_t gTitleMessageBuffer[256];      // the unlock text, split in place into lines

void InitPressStartPage(MENU_STATE* menu, MENU_PAGE* page);
// Select while no confirm is pending is taken (and sets gTitleConfirmed);
// everything else is not handled.
int32_t HandlePressStartInput(MENU_STATE* menu, int32_t handlerIndex);
// A box along the bottom with the prompt in it, pulsing between half and full
// opacity (PressStartPromptAlpha of the wall clock).
void DrawPressStartPage(MENU_STATE* menu, MENU_PAGE* page);
// 192 + 64 sin(ms / 200), at most 255: 128..255.
uint32_t PressStartPromptAlpha(uint32_t wallTimeMs);
// The unlock text of a message 0..4 for the cup of the running championship,
// formatted into gTitleMessageBuffer and split into gTimedMessage's lines
// (five seconds).
void PrepareUnlockMessage(int32_t message, int32_t cup);
