// Message screens and their two pages. The message box page is the page of
// every CShowSimpleMessage: its one row draws the message's title and body in
// a box centred on the screen, and Select or Back answer it. The timed
// message page shows up to ten lines in a framed panel and closes by itself.
//
// Content errors: loaders that meet a broken car or level call
// ReportContentError, which logs one line and queues one notice; the frame
// loop's ShowPendingContentError shows it as gMessageBox once a screen is up
// and no message is showing (frontend/frontend_services.h).
#pragma once
#include <cstdint>

#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"

extern CShowSimpleMessage gMessageBox;

extern MENU_PAGE gMessageBoxPage;
extern MENU_ROW gMessageBoxRow;
extern int32_t gMessageBoxAnswer;    // 1 after Select, -1 after Back
extern int32_t gMessageBoxAnswered;  // set when answered; the message clears it as it returns
extern int32_t gContentErrorPending; // a content error waits for its notice

// The content-error notice's title and text.
extern const wchar_t kContentErrorTitle[];
extern const wchar_t kContentErrorText[];

void InitMessageBoxPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleMessageBoxInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawMessageBox(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// The timed message: filled by its owner before gTimedMessagePage is shown.
constexpr int32_t TIMED_MESSAGE_LINES = 10;
struct TIMED_MESSAGE {
    const wchar_t* lines[TIMED_MESSAGE_LINES];  // into the owner's buffer
    int32_t lineCount;
    int32_t longest;    // characters of the longest line
    float elapsed;      // seconds shown; the owner sets 0
    float duration;     // seconds until it closes
};
extern TIMED_MESSAGE gTimedMessage;
extern MENU_PAGE gTimedMessagePage;
extern MENU_ROW gTimedMessageRow;

// Splits `text` in place at its line feeds into gTimedMessage (at most ten
// lines; the rest is not shown), elapsed 0.
void SetTimedMessage(wchar_t* text, float duration);
void InitTimedMessagePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleTimedMessageInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawTimedMessage(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
