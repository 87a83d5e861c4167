// Text entry: the characters of the name wheel and of the pad grid, the name
// being entered by each local player, and the general text-entry dialog that
// hands its finished text to a callback. The screen that shows them is
// frontend/screens/enter_name_screen.h.
//
// A local player's name is edited in place: the text is gLocalPlayers[i].name
// (race/race_services.h) of the player whose NAME_ENTRY is current. While a
// dialog callback is set, gTextEntry holds the text instead.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t NAME_CHARSET_COUNT = 3;
constexpr int32_t NAME_WHEEL_POSITIONS = 30;
constexpr int32_t NAME_WHEEL_DEL = 28;        // deletes the last character
constexpr int32_t NAME_WHEEL_OK = 29;         // finishes the text
constexpr int32_t NAME_MAX_LENGTH = 15;       // of a player's name
constexpr int32_t TEXT_ENTRY_DEFAULT_MAX = 24;
constexpr int32_t TEXT_ENTRY_LIMIT = 253;     // the longest dialog text
constexpr int32_t TEXT_ENTRY_REFUSE_SOUND = 17;
constexpr uint32_t TEXT_CODE_BACKSPACE = 8;
constexpr uint32_t TEXT_CODE_CLEAR = 1;

// Upper case, lower case, symbols: 28 characters each, then the font codes of
// "Del" (0x81) and "OK" (0x80).
extern const char gNameCharSets[NAME_CHARSET_COUNT][NAME_WHEEL_POSITIONS + 1];
extern int32_t gNameCharSet;                  // the set the wheel and the grid show

struct NAME_ENTRY {
    int32_t wheelPosition;                    // 0..29, the character the wheel shows
    int32_t length;                           // characters entered (the cursor)
    float angle;                              // the wheel's angle in turns
    float targetAngle;
};
extern NAME_ENTRY gNameEntries[4];            // one per local player
extern NAME_ENTRY* gCurrentNameEntry;         // the one being edited
// The local player (0-based) the name row names, "Player %d".
extern int32_t gCurrentPlayerIndex;

using TEXT_ENTRY_CALLBACK = void (*)(const char* text);

struct TEXT_ENTRY {
    char text[TEXT_ENTRY_LIMIT + 1];
    int32_t value;                            // 0 a name, otherwise an address (the row's label)
    int32_t length;
    int32_t wheelPosition;
    int32_t maxLength;
    std::wstring prompt;                      // the page title
    TEXT_ENTRY_CALLBACK callback;             // receives the finished text; null for a player's name
};
extern TEXT_ENTRY gTextEntry;
extern int32_t gTextEntryOpened;   // OpenTextEntry entered the screen: it keeps gTextEntry
extern int32_t gTextEntryDone;     // OK was accepted; the text is final
extern int32_t gNameGridIndex;     // the pad grid's cell 0..29 (row = index / 10)
extern int32_t gNameWheelUsable;   // the 3-D wheel stands in the frontend world with its pictures

// Empty text, wheel on OK, maximum 24, no prompt, no callback.
void ResetTextEntry();
// Opens the dialog over the current screen: the prompt titles the page, the
// text starts as `initial` (cut to the maximum; a maximum of 254 or more is
// 253) and `callback` receives the finished text. `value` 0 labels the row
// "Name: ", otherwise "Address: ".
void OpenTextEntry(const wchar_t* prompt, const char* initial, int32_t maxLength, TEXT_ENTRY_CALLBACK callback,
                   int32_t value);

// The text being edited and its length, and where its wheel stands: the
// dialog's while a callback is set, else the current player's.
char* GetTextEntryBuffer();
int32_t GetTextEntryLength();
int32_t GetTextEntryMaxLength();
int32_t GetTextEntryWheel();
void SetTextEntryWheel(int32_t position);
// Sets the cursor to the end of the text as it stands.
void SyncTextEntryLength();
// Cuts the text at the cursor.
void TerminateTextEntry();

// Enters the current set's character at the wheel position: OK finishes
// (trailing spaces removed), Del deletes one; OK or Del on an empty text and
// a leading or second space are refused with the buzz, a full text refuses
// silently. True when the text changed or was finished.
bool EnterWheelChar();
// Upper case -> lower case -> symbols -> upper case.
void CycleNameCharSet();

// One update of the wheel: it turns a sixth of the short way (at most half a
// turn) towards the character it shows.
void UpdateNameWheelAngle(NAME_ENTRY& entry);

// The flat layout (typed text, or the pad grid) instead of the 3-D wheel: a
// dialog callback, the race behind the menus, the split-screen set-up, or no
// usable wheel for a pad user.
bool IsFlatTextEntryLayout();
// The last used device is a pad (the grid of the flat layout, or the wheel).
bool IsPadTextEntryUser();
