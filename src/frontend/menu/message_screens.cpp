// The message screen's own step and the content-error notice.
#include <cstdio>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"

// Runs a message as a state engine entered over the current one. Show and ShowPendingContentError
// fill in the texts, clear the answered flag and call Enter; Process then shows the page and
// returns the answer. ReportContentError only raises a flag, which ShowPendingContentError later
// turns into the notice.
constinit CShowSimpleMessage gMessageBox;
int32_t gContentErrorPending = 0;

const wchar_t kContentErrorTitle[] = L"Content error";
const wchar_t kContentErrorText[] =
    L"An error occurred while loading content.\nPlease check the log files for details.";

int32_t CShowSimpleMessage::Process() {
    // Once answered, the menu still needs updates until its page is gone. The flag is cleared
    // before Return so that it cannot answer the next message.
    if (gMessageBoxAnswered) {
        UpdateMenu(gMenu);
        if (!gMenu.currentPage) {
            gMessageBoxAnswered = 0;
            Return(gMessageBoxAnswer);
        }
        return 1;
    }
    if (state == 0) {
        ShowMenu(&gMessageBoxPage);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}

void CShowSimpleMessage::Show(const wchar_t* newTitle, const wchar_t* newText, const wchar_t* confirm,
                              const wchar_t* cancel) {
    // Only the pointers are kept, so the strings must outlive the message.
    title = newTitle;
    text = newText;
    confirmPrompt = confirm;
    cancelPrompt = cancel;
    gMessageBoxAnswered = 0;
    Enter(gCurrentStateEngine);
}

void ReportContentError(const char* what, const char* detail) {
    const std::string line = std::string(what ? what : "Content") + ": " + (detail ? detail : "Load failed");
    std::fprintf(stderr, "CONTENT ERROR: %s\n", line.c_str());
    std::fflush(stderr);
    // One notice at a time: not again while it is on screen.
    const bool noticeShowing = gCurrentStateEngine == &gMessageBox && gMessageBox.text == kContentErrorText;
    if (!noticeShowing) gContentErrorPending = 1;
}

void ShowPendingContentError() {
    if (!gContentErrorPending || !gCurrentStateEngine) return;
    // The flag stays set while another message is up, so the notice is delayed, not lost.
    if (dynamic_cast<CShowSimpleMessage*>(gCurrentStateEngine)) return;
    gContentErrorPending = 0;
    gMessageBoxAnswered = 0;
    gMessageBox.title = kContentErrorTitle;
    gMessageBox.text = kContentErrorText;
    gMessageBox.confirmPrompt = L"OK";
    gMessageBox.cancelPrompt = nullptr;
    gMessageBox.Enter(gCurrentStateEngine);
}
