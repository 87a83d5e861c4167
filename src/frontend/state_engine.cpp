/*
 * Moves control along the chain of screens: entering suspends the previous screen and links the
 * new one over it, leaving resumes the one below, and menu screens also save their camera
 * viewpoint and page first and restore them on return.
 */
#include "frontend/state_engine.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"

CStateEngine* gCurrentStateEngine = nullptr;

int32_t CStateEngine::GotoState(int32_t step) {
    state = step;
    return Process();
}

// The four hooks share one empty implementation.
void CStateEngine::OnEnter() {}
void CStateEngine::OnLeave() {}
void CStateEngine::OnResume() {}
void CStateEngine::OnSuspend() {}

void CStateEngine::Push(CStateEngine* child) { child->Enter(this); }

void CStateEngine::Enter(CStateEngine* prev) {
    if (prev) prev->OnSuspend();
    gCurrentStateEngine = this;
    // Runs before `previous` and `state` are set, so the hook still sees their old values, and a
    // step chosen in it is overwritten with 0.
    OnEnter();
    previous = prev;
    state = 0;
}

void CStateEngine::Leave() {
    OnLeave();
    gCurrentStateEngine = previous;
    if (previous) previous->OnResume();
}

void CUIStateEngine::Enter(CStateEngine* prev) {
    savedCameraIndex = gMenuServices.GetFrontendCameraIndex();
    savedPage = gMenu.requestedPage;
    status = 0;
    CStateEngine::Enter(prev);
}

void CUIStateEngine::Return(int32_t result) {
    gMenuServices.MoveFrontendCamera(savedCameraIndex);
    ShowMenu(savedPage);
    status = result;
    OnLeave();
    gCurrentStateEngine = previous;
    if (previous) previous->OnResume();
}

const wchar_t* CShowSimpleMessage::GetName() { return L"ShowSimpleMessage"; }

void CShowSimpleMessage::Enter(CStateEngine*) {
    // Return makes the screen below current again, so the next line stacks over that one;
    // otherwise `previous` would point to this object itself.
    if (gCurrentStateEngine == this) Return(1);
    CUIStateEngine::Enter(gCurrentStateEngine);
}

void CShowSimpleMessage::DrawBody(float x, float y) {
    if (text) gMenuServices.DrawText(x, y, MENU_COLOUR_TEXT, text, TEXT_CENTRE, 0.0f);
}

const wchar_t* CShowSimpleMessage::GetTitle() { return title; }
