/*
 * Edits one text at a time through a wheel position: callers set the wheel, then EnterWheelChar
 * applies the character, Del or OK found there. Whether gTextEntry.callback is set decides if the
 * accessors reach the dialog's text or the current player's name, so the editing code is the same
 * for both. An accepted OK sets gTextEntryDone, which is not cleared here.
 */
#include "frontend/screens/text_entry.h"

#include <cmath>
#include <cstring>

#include "audio/sound_events.h"
#include "platform/local_input.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "race/split_screen.h"

// The positions are shared with NAME_WHEEL_DEL and NAME_WHEEL_OK, so a set must keep exactly 28
// characters before its last two codes.
const char gNameCharSets[NAME_CHARSET_COUNT][NAME_WHEEL_POSITIONS + 1] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ .\x81\x80",
    "abcdefghijklmnopqrstuvwxyz ?\x81\x80",
    "0123456789()@#$%^&*-+=:;'\"[]\x81\x80",
};
int32_t gNameCharSet = 0;

NAME_ENTRY gNameEntries[4] = {};
NAME_ENTRY* gCurrentNameEntry = &gNameEntries[0];
int32_t gCurrentPlayerIndex = 0;

TEXT_ENTRY gTextEntry = {};
int32_t gTextEntryOpened = 0;
int32_t gTextEntryDone = 0;
int32_t gNameGridIndex = NAME_WHEEL_OK;
int32_t gNameWheelUsable = 0;

namespace {

bool DialogOpen() { return gTextEntry.callback != nullptr; }

// The local player whose name the current entry edits.
int32_t CurrentEntryPlayer() {
    // The entry's place in the array is the player number: &gNameEntries[2] gives 2. A pointer
    // outside the four falls back to player 0.
    const ptrdiff_t index = gCurrentNameEntry - gNameEntries;
    return index >= 0 && index < 4 ? static_cast<int32_t>(index) : 0;
}

// Returns a reference so that callers can write through it; setting or clearing the callback
// changes which field the next call reaches.
int32_t& LengthField() { return DialogOpen() ? gTextEntry.length : gCurrentNameEntry->length; }
int32_t& WheelField() { return DialogOpen() ? gTextEntry.wheelPosition : gCurrentNameEntry->wheelPosition; }

int32_t BufferSize() {
    return DialogOpen() ? static_cast<int32_t>(sizeof gTextEntry.text)
                        : static_cast<int32_t>(sizeof gLocalPlayers[0].name);
}

void Buzz() { PlaySoundEvent(TEXT_ENTRY_REFUSE_SOUND, 0, nullptr, 22050, 127); }

} // namespace

void ResetTextEntry() {
    gTextEntry.text[0] = '\0';
    gTextEntry.value = 0;
    gTextEntry.length = 0;
    gTextEntry.wheelPosition = NAME_WHEEL_OK;
    gTextEntry.maxLength = TEXT_ENTRY_DEFAULT_MAX;
    gTextEntry.prompt.clear();
    gTextEntry.callback = nullptr;
}

char* GetTextEntryBuffer() { return DialogOpen() ? gTextEntry.text : gLocalPlayers[CurrentEntryPlayer()].name; }
int32_t GetTextEntryLength() { return LengthField(); }
int32_t GetTextEntryMaxLength() { return DialogOpen() ? gTextEntry.maxLength : NAME_MAX_LENGTH; }
int32_t GetTextEntryWheel() { return WheelField(); }
void SetTextEntryWheel(int32_t position) { WheelField() = position; }

// Call this after the text was replaced from outside. A dialog text of 30 characters with a
// maximum of 24 gets length 24 and is cut there.
void SyncTextEntryLength() {
    const char* text = GetTextEntryBuffer();
    const int32_t limit = GetTextEntryMaxLength();
    LengthField() = static_cast<int32_t>(strnlen(text, static_cast<size_t>(BufferSize())));
    if (LengthField() > limit) LengthField() = limit;
    TerminateTextEntry();
}

void TerminateTextEntry() {
    const int32_t length = LengthField();
    // A length outside the buffer writes nothing.
    if (length >= 0 && length < BufferSize()) GetTextEntryBuffer()[length] = '\0';
}

bool EnterWheelChar() {
    char* text = GetTextEntryBuffer();
    int32_t& length = LengthField();
    int32_t& wheel = WheelField();
    if (wheel == NAME_WHEEL_OK) {
        if (length <= 0) {
            Buzz();
            return false;
        }
        while (length > 0 && text[length - 1] == ' ') length--;
        TerminateTextEntry();
        gTextEntryDone = 1;
        return true;
    }
    if (wheel == NAME_WHEEL_DEL) {
        if (length <= 0) {
            Buzz();
            return false;
        }
        length--;
        TerminateTextEntry();
        return true;
    }
    const int32_t limit = GetTextEntryMaxLength();
    if (length >= limit || wheel < 0 || wheel >= NAME_WHEEL_DEL) return false;
    const char c = gNameCharSets[gNameCharSet][wheel];
    // Names never gain a leading space or two spaces in a row by typing; spaces at the end are
    // removed by OK.
    if (c == ' ' && (length == 0 || text[length - 1] == ' ')) {
        Buzz();
        return false;
    }
    text[length++] = c;
    TerminateTextEntry();
    // Filling the last place moves the wheel to OK, so the next press finishes the text.
    if (length == limit) wheel = NAME_WHEEL_OK;
    return true;
}

void CycleNameCharSet() { gNameCharSet = (gNameCharSet + 1) % NAME_CHARSET_COUNT; }

bool IsPadTextEntryUser() {
    if (gSplitSetupActive) {
        const int32_t player = CurrentEntryPlayer();
        // In the split-screen set-up the player's own device decides, and id 0 does not count as a
        // pad.
        return player < gSplitPlayerCount && gSplitDeviceIds[player] != 0;
    }
    return gDetectedPromptFamily != 0;
}

bool IsFlatTextEntryLayout() {
    return DialogOpen() || gBackgroundRaceActive || gSplitSetupActive ||
           (!gNameWheelUsable && gDetectedPromptFamily != 0);
}

void UpdateNameWheelAngle(NAME_ENTRY& entry) {
    entry.targetAngle = float(entry.wheelPosition) / float(NAME_WHEEL_POSITIONS);
    float d = entry.targetAngle - entry.angle;
    // Wraps the difference to at most half a turn. From angle 0.9 to position 3 (0.1) the raw -0.8
    // becomes 0.2, so the wheel moves on to about 0.933 instead of turning back.
    d -= std::floor(d + 0.5f);
    entry.angle += d / 6.0f;
}
