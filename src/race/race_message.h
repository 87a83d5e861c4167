// The race's two-line pop-up message. Finishes, the results prompt and the
// championship post it; the HUD draws it and counts it down.
#pragma once
#include <cstdint>

struct RACE_MESSAGE {
    wchar_t line1[32];
    wchar_t line2[32];
    uint32_t colour1;          // 0xRRGGBB
    uint32_t colour2;
    float timeLeft;            // seconds; 0 = no message
    float duration;            // seconds the message was posted with
    int32_t priority;
};
extern RACE_MESSAGE gRaceMessage;

// Replaces the current message when none is showing (timeLeft 0) or its
// priority is not above `priority`; false when the current one stays. Each
// line is copied with at most 31 characters.
bool PostRaceMessage(const wchar_t* line1, const wchar_t* line2, uint32_t colour1, uint32_t colour2,
                     int32_t priority, float seconds);
