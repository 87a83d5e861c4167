// The camera key of a single-view race: local player 0 cycles the view
// player's camera through the far chase, near chase and bonnet views.
#include "frontend/frontend_services.h"
#include "physics/player_slots.h"
#include "platform/local_input.h"
#include "race/camera_keys.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"

// The camera key's state at the last call: a press is a change from released.
static bool sCameraKeyWasDown = false;

// The remembered view of a camera, -1 when it is none of the three.
static int32_t CameraViewChoiceOf(const CAMERA* c)
{
    if (c->mode == CAMERA_MODE_FOLLOW && c->subType == FOLLOW_ROW_FAR) return 0;
    if (c->mode == CAMERA_MODE_FOLLOW && c->subType == FOLLOW_ROW_NEAR) return 1;
    if (c->mode == CAMERA_MODE_ATTACHED && c->subType == ATTACHED_ROW_BONNET) return 2;
    return -1;
}

int32_t CycleViewCamera(CAMERA* c, WORLD_OBJECT* body)
{
    if (c->mode != CAMERA_MODE_FOLLOW) {
        SetFollowCamera(c, body, FOLLOW_ROW_FAR);
    } else {
        const int32_t row = c->subType + 1;
        if (row >= 2) SetAttachedCamera(c, body, ATTACHED_ROW_BONNET);
        else SetFollowCamera(c, body, row);
    }
    return CameraViewChoiceOf(c);
}

void HandleCameraChangeKey()
{
    // Each split-screen player cycles the camera of its own view.
    if (gSplitRaceActive) return;
    const LocalInputState& input = gLocalInputs[0];
    const bool finished = gViewPlayer && gViewPlayer->finishTimeMs != 0;

    if ((input.buttons & INPUT_BUTTON_STANDINGS) && !(input.prevButtons & INPUT_BUTTON_STANDINGS) &&
        !gSession.paused && !gCurrentStateEngine && !finished)
        ToggleRaceHud();

    const bool down = input.actions[INPUT_ACTION_CAMERA] != 0;
    CAMERA* c = gCurrentCamera;
    if (down && !sCameraKeyWasDown && !gSession.paused && c && c->mode != CAMERA_MODE_GRID && !finished &&
        gViewPlayer && gViewPlayer->body) {
        const int32_t choice = CycleViewCamera(c, gViewPlayer->body);
        if (choice >= 0) gCameraViewChoice[0] = choice;
    }
    sCameraKeyWasDown = down;
}
