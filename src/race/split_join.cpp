#include "race/split_screen.h"

#include "race/race_services.h"

SPLIT_SETUP gSplitSetup = {};
int32_t gSplitCarRating = -1;
uint8_t gSplitDeviceConnected[4] = {1, 1, 1, 1};
uint8_t gSplitCarCollision = 1;
// The split-screen race's players and their sound listeners; none outside one.
int32_t gSplitPlayerCount = 0;
CAMERA* gSplitListenerCameras[4] = {};

int32_t AssignSplitPlayerSlot(uint64_t deviceId) {
    if (!gSplitSetup.active) return -1;
    int32_t count = gSplitSetup.playerCount;
    if (count < 0) count = 0;
    if (count > 4) count = 4;
    for (int32_t i = 0; i < count; ++i)
        if (gSplitSetup.deviceIds[i] == deviceId) return i;
    for (int32_t i = 0; i < count; ++i) {
        if (gSplitSetup.deviceIds[i] != 0 && !gSplitDeviceConnected[i]) {
            gSplitSetup.deviceIds[i] = deviceId;
            gSplitDeviceConnected[i] = 1;
            return i;
        }
    }
    if (gSplitSetup.joiningOpen && count < 4) {
        gSplitSetup.deviceIds[count] = deviceId;
        gSplitDeviceConnected[count] = 1;
        gSplitSetup.playerCount = count + 1;
        return count;
    }
    return -1;
}
