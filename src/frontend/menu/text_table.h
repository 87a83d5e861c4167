// The text table: every user-visible text of the menus and the HUD has a
// small integer id (0..575) and is read as gTextTable[id]. The program carries
// one built-in English table; the language screen lists nine language names
// and, whichever is confirmed, reloads the English texts.
#pragma once
#include <cstdint>

constexpr int32_t TEXT_COUNT = 576;
constexpr int32_t LANGUAGE_COUNT = 9;

// The English texts (ids 0..575), immediately followed by the nine language
// names: "English", "Français", "Deutsch", "Italiano", "Español", "Nihongo",
// "Portuguese", "Korean", "Chinese". No entry is empty; 195 is the
// placeholder "???".
extern const wchar_t* const kEnglishTexts[TEXT_COUNT + LANGUAGE_COUNT];
inline const wchar_t* const* const kLanguageNames = kEnglishTexts + TEXT_COUNT;

// The active texts, filled by LoadDefaultTexts before the first screen. The
// strings are constant and never owned.
extern const wchar_t* gTextTable[TEXT_COUNT];
// The language highlighted on the language screen, 0..8.
extern int32_t gLanguageIndex;

// Points gTextTable at the English texts.
void LoadDefaultTexts();

// Text ids the framework itself relies on (each screen names its own).
enum : int32_t {
    TEXT_MAIN_MENU = 0,
    TEXT_PRESS_START = 1,
    TEXT_LANGUAGE = 2,
    TEXT_OPTIONS = 3,
    TEXT_ON = 74,
    TEXT_OFF = 75,
    TEXT_YES = 76,
    TEXT_NO = 77,
    TEXT_PLACEHOLDER = 195,
};
