/*
 * Keeps one shared message slot: a post overwrites text, colours, priority and timer together or
 * changes nothing.
 */
#include "race/race_message.h"

RACE_MESSAGE gRaceMessage = {};

static void CopyLine(wchar_t (&out)[32], const wchar_t* text)
{
    int i = 0;
    if (text)
        for (; i < 31 && text[i]; ++i) out[i] = text[i];
    // Index 31 is reached here at the latest, so the text stays terminated; null text gives an
    // empty line.
    for (; i < 32; ++i) out[i] = 0;
}

bool PostRaceMessage(const wchar_t* line1, const wchar_t* line2, uint32_t colour1, uint32_t colour2,
                     int32_t priority, float seconds)
{
    // While priority 2 shows, a 1 is refused but another 2 replaces it.
    if (gRaceMessage.timeLeft != 0.0f && gRaceMessage.priority > priority) return false;
    CopyLine(gRaceMessage.line1, line1);
    CopyLine(gRaceMessage.line2, line2);
    gRaceMessage.colour1 = colour1;
    gRaceMessage.colour2 = colour2;
    gRaceMessage.priority = priority;
    gRaceMessage.timeLeft = seconds;
    gRaceMessage.duration = seconds;
    return true;
}
