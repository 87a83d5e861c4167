// Which button prompts the open menu page shows (BuildMenuPrompts, declared
// with the frontend services): a binding capture, the page-specific prompts
// of the pages the prompts know, then the common part (Change, Next or Select,
// Remove track, the next race's variants, Back).
//
// Most pages are told apart by their titles. The rest, and the states of the
// screens that own them, are read through MENU_PROMPT_SOURCES: a null entry
// means its screen is not part of this build, so that page is never open and
// that state never holds. gMenuPromptSources holds the game's own entries;
// tests replace it.
#pragma once
#include <cstdint>

#include "frontend/menu/menu_controller.h"

struct MENU_PROMPT_SOURCES {
    // Pages recognised by identity.
    const MENU_PAGE* splashPage;             // the press-start page: no prompts
    const MENU_PAGE* lanBrowserPage;         // the LAN games browser
    const MENU_PAGE* onlineOptionsPage;      // the online room's "Options"
    const MENU_PAGE* messagePage;            // the message box page
    const MENU_PAGE* firstSelectCarPage;     // the first of the two "Select Car" pages
    const MENU_PAGE* narrowWaitingRoomPage;  // the waiting room that narrows the bar to 220
    const MENU_PAGE* splitSetupPage;         // the split-screen set-up draws its own prompts
    const MENU_PAGE* editorMenuPage;         // the track editor's menu page draws its own hints
    const MENU_PAGE* nextRacePage;           // the pause menu's next race, whatever its title
    // Row draws that earn the "Change" prompt: the route-arrow colour, HUD
    // colour, split-screen layout, split HUD and rocket-camera option values.
    MENU_ROW_DRAW changeRowDraws[5];
    MENU_ROW_DRAW steeringAssistRowDraw;     // the steering-assist row
    // States of the screens behind those pages.
    bool (*IsOnlineLeaveConfirmOpen)();      // the waiting room asks whether to leave
    bool (*IsCarDialogOverlayActive)();      // the car dialog is drawn over a race
    bool (*IsTextEntryActive)();             // the text-entry dialog or the name wheel takes input
    bool (*IsAddressTextEntry)();            // the text entry was opened with a confirm callback and a value
    bool (*IsNextRaceMirrored)();            // the pause menu's next race
    bool (*IsNextRaceReversed)();
    bool (*IsPauseNextRaceVariantAvailable)(bool mirrored, bool reversed);
    bool (*IsSplitChampionshipRaceOver)();   // a split-screen championship race has ended
    bool (*IsRaceEndTallyFinished)();        // the end-of-race tally is done: the results bar slides out
};

extern MENU_PROMPT_SOURCES gMenuPromptSources;
extern const MENU_PROMPT_SOURCES kGameMenuPromptSources;

// The label of a text-table entry the prompts use, falling back to the
// built-in English text before the table is loaded.
const wchar_t* GetPromptText(int32_t textId);
