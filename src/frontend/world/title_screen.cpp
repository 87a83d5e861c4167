/*
 * Runs the root screen as a small state machine. Process shows a pending unlock message or the
 * press-start page, and returns to its start state once a message page has closed, so a further
 * pending message comes before the prompt. Input reaches it through gTitleConfirmed: the page's
 * handler sets the flag, and Process sees it on a later pass and pushes the main menu.
 */
#include "frontend/world/title_screen.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/menu/panels.h"
#include "frontend/screens/top_level_menu.h"
#include "platform/frame_clock.h"
#include "platform/text_format.h"
#include "race/progress_flags.h"
#include "race/race_services.h"

constinit CSplashScreenStateEngine gSplashScreen;

MENU_PAGE gPressStartPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_NO_FRAME,
    .create = InitPressStartPage,
    .input = HandlePressStartInput,
    .draw = DrawPressStartPage,
};
int32_t gTitleConfirmed = 0;
int32_t gTitleLogoFlag = 0;
wchar_t gTitleMessageBuffer[256] = {};

namespace {

constexpr int32_t kFirstUnlockText = 272;
constexpr int32_t kFirstCupName = 152;
constexpr float kUnlockSeconds = 5.0f;

enum : int32_t {
    TITLE_START = 0,
    TITLE_MESSAGE = 1,
    TITLE_ARM = 2,
    TITLE_WAIT = 3,
    TITLE_CONFIRMED = 5,
};

} // namespace

const wchar_t* CSplashScreenStateEngine::GetName() { return L"SplashScreen"; }

void InitPressStartPage(MENU_STATE*, MENU_PAGE*) { gTitleLogoFlag = 1; }

int32_t HandlePressStartInput(MENU_STATE*, int32_t handlerIndex) {
    if (handlerIndex != MENU_HANDLER_SELECT || gTitleConfirmed) return 0;
    gTitleConfirmed = 1;
    return 1;
}

uint32_t PressStartPromptAlpha(uint32_t wallTimeMs) {
    const double alpha = 192.0 + 64.0 * std::sin(double(wallTimeMs) / 200.0);
    // The sine can take the sum to 256, which does not fit the eight alpha bits: shifted left by
    // 24 it would become 0 and the prompt would blink out. One pulse lasts about 1257 ms.
    return static_cast<uint32_t>(std::min(alpha, 255.0));
}

void DrawPressStartPage(MENU_STATE* menu, MENU_PAGE*) {
    // Offsets from menu->x and menu->y keep box and text together as the page moves. The box spans
    // 100 to 540, so text centred at 320 sits in its middle.
    gMenuServices.DrawBox(0, menu->x + 100.0f, menu->y + 395.0f, 440.0f, 37.0f, BOX_TILE_DEFAULT_U,
                          BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    const uint32_t colour = (PressStartPromptAlpha(gWallTimeMs) << 24) | 0x00EBEBEBu;
    const wchar_t* prompt = GetMenuText(1);
    if (prompt) gMenuServices.DrawText(menu->x + 320.0f, menu->y + 400.0f, colour, prompt, TEXT_CENTRE, 0.0f);
}

void PrepareUnlockMessage(int32_t message, int32_t cup) {
    const wchar_t* format = GetMenuText(kFirstUnlockText + message);
    const wchar_t* cupName = GetMenuText(kFirstCupName + cup);
    const TEXT_ARG argument = TEXT_ARG::Wide(cupName ? cupName : L"");
    const bool takesCup = message >= 1 && message <= 3;
    FormatWideText(gTitleMessageBuffer, std::size(gTitleMessageBuffer), format ? format : L"", &argument,
                   takesCup ? 1 : 0);
    // Every line break ends a line; the longest counts its break.
    gTimedMessage = TIMED_MESSAGE{};
    wchar_t* line = gTitleMessageBuffer;
    // The stored lines point into gTitleMessageBuffer, which must stay unchanged while the message
    // shows. "AB\nCDE\n" gives two lines and a longest of 4. Text after the last break makes no
    // line; lines beyond TIMED_MESSAGE_LINES are not stored but still count towards the longest.
    for (wchar_t* p = gTitleMessageBuffer; *p; ++p) {
        if (*p != L'\n') continue;
        *p = L'\0';
        if (gTimedMessage.lineCount < TIMED_MESSAGE_LINES) gTimedMessage.lines[gTimedMessage.lineCount++] = line;
        gTimedMessage.longest = std::max(gTimedMessage.longest, int32_t(p - line) + 1);
        line = p + 1;
    }
    gTimedMessage.elapsed = 0.0f;
    gTimedMessage.duration = kUnlockSeconds;
}

int32_t CSplashScreenStateEngine::Process() {
    switch (state) {
    case TITLE_START:
        InitMenu(gMenu);
        if (gPendingUnlockMessage == UNLOCK_MESSAGE_NONE) {
            ShowMenu(&gPressStartPage);
            gMenuServices.MoveFrontendCamera(0);
            state = TITLE_ARM;
        } else {
            PrepareUnlockMessage(gPendingUnlockMessage, gChampionship.cup);
            ShowMenu(&gTimedMessagePage);
            state = TITLE_MESSAGE;
        }
        break;
    case TITLE_MESSAGE:
        if (!gMenu.currentPage) state = TITLE_START;
        break;
    case TITLE_ARM:
        gTitleConfirmed = 0;
        state = TITLE_WAIT;
        break;
    case TITLE_WAIT:
        if (gTitleConfirmed) state = TITLE_CONFIRMED;
        break;
    case TITLE_CONFIRMED:
        gTitleLogoFlag = 0;
        // Coming back from the main menu must pass through TITLE_ARM, which clears the old
        // confirm; otherwise the menu would open again at once.
        state = TITLE_ARM;
        Push(&gTopLevelMenu);
        // The pushed screen runs in this same frame, and the return skips this screen's own
        // UpdateMenu.
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
        return 1;
    default:
        break;
    }
    UpdateMenu(gMenu);
    return 1;
}

void EnterSplashScreen() { gSplashScreen.Enter(nullptr); }
