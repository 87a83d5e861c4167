/*
 * Moves the editor from one mode to another and runs the animation, sounds, status line and
 * palette filter that go with it. A switch is normally a request: gEditorTargetMode differs from
 * gEditorMode until UpdateEditorAnimation has slid the menu bar and the old panel away, and
 * SwitchToTargetMode then does the new mode's entry work. SetEditorMode, and ReturnToEditorMenu
 * outside the panel modes, skip that wait by writing both variables at once. The palette lists
 * hold indexes into gEditorPalette, so FilterEditorPalette must run after the palette changes and
 * before GetSelectedPaletteEntry reads a selection.
 */
#include "editor/editor_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "audio/sound_events.h"
#include "editor/draft_slots.h"
#include "editor/editor_state.h"
#include "editor/module_catalogue.h"
#include "editor/placed_objects.h"
#include "platform/file_access.h"

namespace ks_editor {

// PlayEditorSound does not check its argument against this table; it builds the file name from
// whatever name it is given.
const char* const kEditorSoundNames[kEditorSoundCount] = {"menuin", "menuout", "placemod", "delete",
                                                          "rotate", "constrct", "warning", "exptcomp"};

namespace {

bool IsPanelMode(int32_t mode) { return mode == ModulePalette || mode == ObjectPalette || mode == TrackSettings; }

void ClearDialogState()
{
    gEditorDialogRow = 0;
    gEditorSearchActive = false;
    gEditorNameEditActive = false;
}

// `value` moved toward `target` by at most `step`.
float StepToward(float value, float target, float step)
{
    // Stops exactly on the target: 0.99 toward 1 with step 0.032 gives min(1.022, 1) = 1.
    // SwitchToTargetMode depends on this when it compares the slide with 0.
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// The switch to the requested mode, once the menu bar is hidden and the
// current mode's panel and overview are gone.
void SwitchToTargetMode()
{
    if (gEditorTargetMode == gEditorMode || gEditorMenuBarSlide != 0.0f) return;
    if (IsPanelMode(gEditorMode) && gEditorPanelSlide != 0.0f) return;
    // The overview takes 0.8 s to fade and the panel 0.4 s to slide, so leaving TrackSettings from
    // fully shown waits for the fade.
    if (gEditorMode == TrackSettings && gEditorSettingsFade != 0.0f) return;
    const int32_t target = gEditorTargetMode;
    SetEditorMode(target);
    if (target == Menu) {
        gEditorMenuBarTarget = 1.0f;
        PlayEditorSound("menuin");
    }
    gEditorNameText = gEditorTrack.name;
    // Has to follow SetEditorMode, which clears the typing flags and the dialog row; the row set
    // for LoadDialog below depends on the same order.
    if (target == SaveDialog) gEditorNameEditActive = true;
    if (target == LoadDialog) {
        ScanTrackDrafts();
        gEditorDialogRow = gEditorSelectedDraft;
    }
    if (target == ExportProgress) {
        try {
            // The mode is already ExportProgress here, so when the start throws,
            // ReturnToEditorMenu switches back at once.
            StartTrackExport(false);
        } catch (const std::runtime_error& e) {
            SetEditorStatus(e.what());
            PlayEditorSound("warning");
            ReturnToEditorMenu();
        }
    }
}

} // namespace

std::vector<int32_t> GetActiveVariants(int32_t category)
{
    // Checked before the table is indexed; a category outside it gives an empty list.
    if (category < 0 || category >= kModuleCategoryCount) return {};
    const ModuleCategory& c = kModuleCategories[category];
    return CollectModuleVariants(IsSecondStyleModule(category, gEditorModule) ? c.secondStyleDefault
                                                                               : c.firstStyleDefault);
}

void SetEditorMode(int32_t mode)
{
    gEditorMode = gEditorTargetMode = mode;
    // A panel starts hidden and slides in over the next frames. TrackSettings also passes through
    // the end of the function, where both placing flags become false.
    if (IsPanelMode(mode)) gEditorPanelSlide = 0.0f;
    ClearDialogState();
    if (mode == ModulePalette || mode == ObjectPalette) {
        // Scroll and target get the same value, so the carousel opens on the current selection
        // instead of gliding to it.
        const float position = float(mode == ModulePalette ? gEditorCategory : gEditorPaletteRow);
        gEditorPaletteScrollTarget = gEditorPaletteScroll = position;
        gEditorPlacing = gEditorPlacingObjects = false;
        return;
    }
    gEditorPlacing = mode == PlaceModules || mode == PlaceObjects;
    gEditorPlacingObjects = mode == PlaceObjects;
}

void ReturnToEditorMenu()
{
    if (IsPanelMode(gEditorMode)) {
        // Only the request is made here. The menu bar's return and its "menuin" sound come from
        // SwitchToTargetMode once the panel is out.
        gEditorTargetMode = Menu;
        PlayEditorSound("menuout");
        return;
    }
    gEditorMode = Menu;
    ClearDialogState();
    gEditorPlacing = gEditorPlacingObjects = false;
    gEditorMenuBarTarget = 1.0f;
    gEditorTargetMode = Menu;
    PlayEditorSound("menuin");
}

void UpdateEditorAnimation(float dt)
{
    dt = std::clamp(dt, 0.0f, 0.1f);
    gEditorClock += dt;
    // The share of the remaining distance covered this frame. At dt = 1/60 it is 1 - exp(-0.2),
    // about 0.18, and two half-length frames cover as much as one full frame, so the easing does
    // not depend on frame rate.
    const float f = 1.0f - std::exp(-12.0f * dt);
    auto ease = [f](float& value, float target) { value += (target - value) * f; };
    ease(gEditorPaletteScroll, gEditorPaletteScrollTarget);
    ease(gEditorPitch, gEditorPitchTarget);
    ease(gEditorYaw, gEditorYawTarget);
    ease(gEditorDistance, gEditorDistanceTarget);
    const bool objects = gEditorMode == PlaceObjects;
    // A grid cell is 1000 units wide, so column 7 puts the focus at 7000; object placing uses its
    // free cursor instead. The pan is an offset from either one.
    ease(gEditorFocusX, (objects ? gEditorObjectCursorX : float(gEditorCursorColumn) * 1000.0f) + gEditorPanX);
    ease(gEditorFocusZ, (objects ? gEditorObjectCursorZ : float(gEditorCursorRow) * 1000.0f) + gEditorPanZ);
    if (IsPanelMode(gEditorMode)) {
        // A full slide takes 0.4 s: dt = 0.1 moves it by 0.25. It runs backwards as soon as
        // another mode is requested.
        const float step = dt / 0.4f;
        gEditorPanelSlide = std::clamp(gEditorPanelSlide + (gEditorMode == gEditorTargetMode ? step : -step), 0.0f, 1.0f);
    }
    const bool overview = gEditorMode == TrackSettings && gEditorTargetMode == TrackSettings;
    // Runs in every mode, so the overview fades to 0 whenever TrackSettings is not both current
    // and requested.
    gEditorSettingsFade = std::clamp(gEditorSettingsFade + (overview ? dt : -dt) / 0.8f, 0.0f, 1.0f);
    gEditorMenuBarSlide = StepToward(gEditorMenuBarSlide, gEditorMenuBarTarget, 2.0f * dt);
    // Comes after the slides, so the switch happens in the same frame in which the last of them
    // reaches 0.
    SwitchToTargetMode();
}

std::vector<std::string> gEditorSoundLog;
bool gEditorSoundLogging = false;

void PlayEditorRowSound()
{
    if (gEditorSoundLogging) gEditorSoundLog.emplace_back("21");
    if (gAudio) PlaySoundEvent(21, 0, nullptr, 44100, 127);
}

int32_t PlayEditorSound(const char* name)
{
    if (gEditorSoundLogging) gEditorSoundLog.emplace_back(name);
    if (!gAudio) return 0;
    auto id = gEditorSoundIds.find(name);
    if (id == gEditorSoundIds.end()) {
        const std::string path = std::string("wavs/edit/") + name + ".wav";
        int32_t loaded = 0;
        // Opened only to find out whether the file is there; the loader is given the path and not
        // this handle.
        if (FILE* f = OpenRegularGameFile(path.c_str())) {
            std::fclose(f);
            loaded = LoadCustomCarSound(gAudio, path.c_str(), 0);
        } else {
            std::fprintf(stderr, "Editor sound %s is missing\n", path.c_str());
            std::fflush(stderr);
        }
        // A missing file is stored as id 0 too, so the message is printed once and not at every
        // play.
        id = gEditorSoundIds.emplace(name, loaded).first;
    }
    return int32_t(PlaySoundVoice(gAudio, uint32_t(id->second), false, 0.0f, 1.0f));
}

void ReleaseEditorSounds()
{
    if (gAudio)
        for (const auto& [name, id] : gEditorSoundIds) UnloadSound(gAudio, uint32_t(id));
    // Cleared even without an audio system, so that the next play looks the file up again and no
    // released id is used.
    gEditorSoundIds.clear();
}

void SetEditorStatus(const char* text)
{
    gEditorStatus.clear();
    // The cast keeps bytes above 127 positive: 0xE9 becomes character 233 even where char is
    // signed. A null text leaves the status empty.
    for (const char* c = text; c && *c; ++c) gEditorStatus += wchar_t(static_cast<unsigned char>(*c));
}

void FilterEditorPalette()
{
    for (std::vector<int32_t>& list : gEditorPaletteLists) list.clear();
    const std::string search = ToLowerCopy(gEditorSearchText);
    for (size_t i = 0; i < gEditorPalette.size(); ++i) {
        const Decoration& d = gEditorPalette[i];
        if (d.category < 0 || d.category >= kObjectPaletteCategories) continue;
        if (search.empty() || ToLowerCopy(d.name).find(search) != std::string::npos)
            gEditorPaletteLists[d.category].push_back(int32_t(i));
    }
    const bool selectedEmpty = gEditorPaletteCategory < 0 || gEditorPaletteCategory >= kObjectPaletteCategories ||
                               gEditorPaletteLists[gEditorPaletteCategory].empty();
    // Moves to the first category with a match when the selected one has none. If nothing matches
    // at all the category stays, and GetSelectedPaletteEntry throws.
    if (selectedEmpty)
        for (int32_t c = 0; c < kObjectPaletteCategories; ++c)
            if (!gEditorPaletteLists[c].empty()) {
                gEditorPaletteCategory = c;
                break;
            }
    gEditorPaletteRow = 0;
    gEditorPaletteScrollTarget = 0.0f;
    gEditorPaletteScroll = 0.0f;
}

// Checks the category, the row and then the stored index, which may be out of date if the palette
// shrank. The reference points into gEditorPalette and ends when that vector is rebuilt.
Decoration& GetSelectedPaletteEntry()
{
    const std::out_of_range outside("invalid vector subscript");
    if (gEditorPaletteCategory < 0 || gEditorPaletteCategory >= kObjectPaletteCategories) throw outside;
    const std::vector<int32_t>& list = gEditorPaletteLists[gEditorPaletteCategory];
    if (gEditorPaletteRow < 0 || size_t(gEditorPaletteRow) >= list.size()) throw outside;
    const int32_t index = list[size_t(gEditorPaletteRow)];
    if (index < 0 || size_t(index) >= gEditorPalette.size()) throw outside;
    return gEditorPalette[size_t(index)];
}

} // namespace ks_editor
