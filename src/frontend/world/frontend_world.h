// The frontend world: the level shown behind the menus (the backdrop), its
// camera viewpoints and what runs in it each frame.
//
// The backdrop is normally a level of the frontend kind; any installed level
// can serve, a race track too. Its viewpoints start from the built-in table
// of the frontend camera; a race-track backdrop points all 24 at its start
// line, and the level's optional frontend.txt replaces single viewpoints:
//
//   CAMPOS { ID 3 Eye 100 -400 250 Focus 0 -150 900 }
//
// Keywords in any case; text outside blocks is ignored; a block counts when
// its ID lies in 0..23, Eye and Focus were read whole, all six numbers are
// finite and Eye and Focus lie more than sqrt(0.001) apart. Later blocks win.
//
// The interface the shell calls (ChooseFrontendLevel, GetFrontendLevelPath,
// LoadFrontendLevelSettings, LoadFrontendWorld, UpdateFrontendWorld) is in
// frontend/frontend_services.h. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vector3.h"

struct FRONTEND_CAMERA_POS;

// The backdrop choice the player settings file keeps under "frontend";
// ChooseFrontendLevel sets it with the backdrop in use. A backdrop that fails
// to load falls back to the stock one without changing it.
extern std::string gFrontendLevelSetting;

// False when the backdrop names a level of the frontend kind; true for a race
// track or a folder that names no level.
bool IsRaceTrackFrontend();

// Applies the CAMPOS blocks of a frontend.txt text to a table of 24
// viewpoints (orientations untouched); returns the number of blocks applied.
int32_t ApplyFrontendViewpointText(const std::string& text, FRONTEND_CAMERA_POS* table);

// The last "STARTPOS x y z" line of a level information text (first word in
// exact case); (0, 0, 0) without one.
VECTOR3 FindLevelStartPosition(const std::string& text);

// Every viewpoint of a race-track backdrop looks at its start line from 600
// units across, 350 up and 600 back.
void AimViewpointsAtStart(FRONTEND_CAMERA_POS* table, const VECTOR3& start);

// Frees the world's mirror planes and sets the mirror values from gLevelInfo.
void ApplyLevelMirrorSettings();

