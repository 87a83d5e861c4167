// Screens. Every screen of the frontend and of the pause and result menus is a
// state engine: one static object per class that runs one frame of its step
// each time the frame loop calls its Process. Screens form a chain through
// their `previous` pointers; the head of the chain, gCurrentStateEngine, is the
// only screen that runs. A screen starts a child with Push from inside its own
// Process and reads the child's `status` when it runs again.
//
// Status of a screen with a status: 0 while it runs, -1 back or cancelled, any
// other value the screen's own choice (usually 1).
//
// Screen objects are never allocated, constructed at run time or destroyed:
// declare each one `constinit` at namespace scope, so that its fields start at
// zero and its virtual table is in place before the program starts, and a
// child's status stays readable after the child has returned.
#pragma once
#include <cstdint>

struct MENU_PAGE;

class CStateEngine {
public:
    CStateEngine* previous = nullptr;  // the screen to return to; null for a root screen
    int32_t state = 0;                 // the screen's own step; 0 after Enter

    // The virtual operations, in the order of the virtual table.
    virtual const wchar_t* GetName() = 0;
    // state = step, then Process at once; its result.
    virtual int32_t GotoState(int32_t step);
    virtual void OnEnter();
    virtual void OnLeave();
    virtual void OnResume();    // this screen is current again
    virtual void OnSuspend();   // another screen is entered over this one
    // Enters the child over this screen.
    virtual void Push(CStateEngine* child);
    // Plain screens: suspend `prev`, become current, OnEnter, previous = prev, state 0.
    virtual void Enter(CStateEngine* prev);
    // OnLeave; the previous screen becomes current and resumes.
    virtual void Leave();
    // One frame of the screen; the frame loop ignores the result.
    virtual int32_t Process() = 0;

protected:
    constexpr CStateEngine() = default;
    ~CStateEngine() = default;
};

// A screen that hands a status back to its parent.
class CStateEngineWithStatus : public CStateEngine {
public:
    int32_t status = 0;

protected:
    constexpr CStateEngineWithStatus() = default;
    ~CStateEngineWithStatus() = default;
};

// A screen with menu pages: it remembers the frontend camera viewpoint and the
// requested menu page of the moment it was entered and restores both when it
// returns.
class CUIStateEngine : public CStateEngineWithStatus {
public:
    int32_t savedCameraIndex = 0;
    MENU_PAGE* savedPage = nullptr;

    // Saves the camera index and the requested page, status 0, then the plain Enter.
    void Enter(CStateEngine* prev) override;
    // Moves the camera back, requests the saved page again, stores the status,
    // OnLeave; the previous screen becomes current and resumes. The parent's
    // Process runs in the next frame, not here.
    virtual void Return(int32_t result);

protected:
    constexpr CUIStateEngine() = default;
    ~CUIStateEngine() = default;
};

// A message box: stacked over whatever screen is current, shown on the
// message box page and answered with Select (status 1) or Back (-1). The
// strings are not owned. gMessageBox (frontend/menu/message_pages.h) is the
// one object that ordinary messages, questions and the content-error notice
// use; subclasses replace Process, GetTitle or DrawBody.
class CShowSimpleMessage : public CUIStateEngine {
public:
    const wchar_t* title = nullptr;          // drawn at the top of the box; null: no title line
    const wchar_t* text = nullptr;           // the body; may hold line feeds
    const wchar_t* confirmPrompt = nullptr;  // prompt-bar hints for the confirm and back buttons
    const wchar_t* cancelPrompt = nullptr;

    constexpr CShowSimpleMessage() = default;
    ~CShowSimpleMessage() = default;

    const wchar_t* GetName() override;
    // Ignores `prev`: a message that is itself current first returns with 1;
    // it then stacks over the screen that is current.
    void Enter(CStateEngine* prev) override;
    // Shows the message box page; once it has been answered and has closed,
    // returns with the answer.
    int32_t Process() override;
    // The body centred at x (the text in the normal colour).
    virtual void DrawBody(float x, float y);
    virtual const wchar_t* GetTitle();
    // Stores the four strings, clears the page's answer and enters over the
    // current screen.
    void Show(const wchar_t* newTitle, const wchar_t* newText, const wchar_t* confirm, const wchar_t* cancel);
};

// The current screen; null when no screen runs (a race without the pause menu,
// the track editor).
extern CStateEngine* gCurrentStateEngine;
