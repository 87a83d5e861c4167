// The operations on the editor state that every editor screen calls: making
// a mode current and going back to the menu bar, the per-frame easing with
// the rule by which a requested mode becomes current, the editor's sounds,
// the status line, and the object palette's search filter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_track.h"

namespace ks_editor {

// The editor's sounds, "wavs/edit/<name>.wav".
constexpr int kEditorSoundCount = 8;
extern const char* const kEditorSoundNames[kEditorSoundCount];

// The variant list of the chosen module's style in `category`: the second
// style's when gEditorModule is one of its variants, else the first's.
std::vector<int32_t> GetActiveVariants(int32_t category);
// Makes `mode` current at once (mode and target), with the panel, carousel,
// dialog row, typing and placing state that mode starts with.
void SetEditorMode(int32_t mode);
// Back to the menu bar: the panels of modes 2, 4 and 5 slide out first (the
// frame update then switches), any other mode switches in the call.
void ReturnToEditorMenu();
// The editor's animation for one frame of `dt` seconds (clamped to 0..0.1):
// the clock, the eased camera and carousel, the panel, overview and menu-bar
// slides, then the switch to a requested mode once nothing is in the way.
void UpdateEditorAnimation(float dt);
// Plays an editor sound as a centred 2D voice, loading its file on first use
// (a file that is missing or does not decode stays id 0, not retried).
// Returns the voice, 0 without an audio system.
int32_t PlayEditorSound(const char* name);
// The menu's row-change sound (game sound 21, 44,100 Hz, volume 127), which
// the editor plays itself for a few commands; nothing without an audio system.
void PlayEditorRowSound();
// While gEditorSoundLogging is set every editor sound is appended to
// gEditorSoundLog by name, and the row-change sound as "21", whether or not
// an audio system plays them.
extern std::vector<std::string> gEditorSoundLog;
extern bool gEditorSoundLogging;
// Drops the editor's own sounds from the sound bank (the editor closes).
void ReleaseEditorSounds();
// gEditorStatus becomes `text`, each byte one wide character.
void SetEditorStatus(const char* text);
// Rebuilds the four category lists of gEditorPaletteLists from the palette
// and the search text (case-insensitive); resets the row and the carousel.
void FilterEditorPalette();
// The palette entry at the selected category and row; throws
// std::out_of_range("invalid vector subscript") outside the lists.
Decoration& GetSelectedPaletteEntry();

} // namespace ks_editor
