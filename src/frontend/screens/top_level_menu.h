// The main menu: Single Player, Multiplayer, Options, Extras and Quit, centred
// over the frontend room with the camera on viewpoint 1. It is opened from
// the title screen (Back returns there) or, in scripted runs, as the root
// screen (Back does nothing). Quit asks "Quit Kestrune?" and a Yes ends the
// program; No leaves the main menu as it was.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CTopLevelMenuStateEngine final : public CUIStateEngine {
public:
    constexpr CTopLevelMenuStateEngine() = default;
    const wchar_t* GetName() override;
    // 0 opens the page, 3 reads the quit answer, 4 reopens the page when a
    // child closed it and hands a quit question on to state 3.
    int32_t Process() override;
};

extern CTopLevelMenuStateEngine gTopLevelMenu;

enum : int32_t {
    MAIN_MENU_CAMERA = 1,
    MAIN_MENU_ROW_SINGLE_PLAYER = 0,
    MAIN_MENU_ROW_MULTIPLAYER = 1,
    MAIN_MENU_ROW_OPTIONS = 2,
    MAIN_MENU_ROW_EXTRAS = 3,
    MAIN_MENU_ROW_QUIT = 4,
    MAIN_MENU_ROW_COUNT = 5,
};

extern MENU_PAGE gMainMenuPage;
extern int32_t gQuitAsked;        // the quit question is up; its answer is read in state 3
extern MENU_ROW* gExtrasRow;      // the "Extras" row, known by identity

void CreateMainMenuPage(MENU_STATE* menu, MENU_PAGE* page);
// Up and down move between the rows, Back returns to the title screen when
// there is one, Select on Single Player starts the single-player flow, on
// Multiplayer fills the split-screen pages and pushes the split screen, on
// Options opens the options, on Extras shows the extras page and on Quit asks
// the quit question. The rows of screens not in this build are not handled.
int32_t HandleMainMenuInput(MENU_STATE* menu, int32_t handlerIndex);
