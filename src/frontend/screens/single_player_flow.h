// The single-player flow: a screen without a page of its own that leads the
// player from the main menu through the game mode, the driving mode, the
// name, the car, the track (or, in a championship, the cup) and the race
// settings to the summary, steps back one screen whenever a child screen is
// cancelled, and finally asks the frame loop for the race (gRaceRequested).
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

class CSinglePlayerGameStateEngine final : public CUIStateEngine {
public:
    constexpr CSinglePlayerGameStateEngine() = default;
    const wchar_t* GetName() override;    // "SinglePlayerGame"
    // States 0..18: 0 starts the session, even states push a child screen,
    // odd states read the child's status; 18 requests the race.
    int32_t Process() override;
};

extern CSinglePlayerGameStateEngine gSinglePlayerGame;

// The child screens the flow pushes; the game's own screens unless a test
// replaces them.
struct SINGLE_PLAYER_SCREENS {
    CUIStateEngine* mode;
    CUIStateEngine* cup;
    CUIStateEngine* settings;
    CUIStateEngine* difficulty;
    CUIStateEngine* name;
    CUIStateEngine* car;
    CUIStateEngine* track;
    CUIStateEngine* overview;
};
extern const SINGLE_PLAYER_SCREENS kGameSinglePlayerScreens;
extern SINGLE_PLAYER_SCREENS gSinglePlayerScreens;

// A single race of the session with the player's own choices: game mode 2,
// random cars and tracks off, the menus serve player 0.
void StartSinglePlayerSession();
