// A fixture for the editor's view, command and panel tests: the generated
// theme in gEditorAssets, the generated content as the current folder (the
// data root objects load from), the palette of that content, the editor
// sounds logged by name, and every editor global these tests change put back
// afterwards.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/object_palette.h"
#include "editor/theme_fixture.h"
#include "frontend/menu/menu_controller.h"
#include "generated_content.h"
#include "test_support.h"

namespace kstest {

using ks_editor::gEditorSoundLog;
using ks_editor::gEditorSoundLogging;
using ks_editor::gEditorTrack;

// The object palette of the generated content, built once.
inline const std::vector<ks_editor::Decoration>& GeneratedPalette()
{
    // Built on the first call and kept for the rest of the process, so later tests pay nothing for
    // it. If the generated content is missing on that first call, the empty list is what stays.
    static const std::vector<ks_editor::Decoration> palette =
        GeneratedContent().empty() ? std::vector<ks_editor::Decoration>{}
                                   : ks_editor::BuildObjectPalette(GeneratedContent());
    return palette;
}

// Every editor global these tests change, saved on construction and put
// back on destruction.
class EditorGlobalsGuard {
public:
    // Save() runs as the guard is constructed, so create the guard before the first change to a
    // global it covers; a value changed earlier would be saved as if it were the original.
    EditorGlobalsGuard() : saved_(Save()) {}
    ~EditorGlobalsGuard() { Restore(saved_); }
    // Copying is deleted because a copy would run Restore a second time, at its own later
    // destruction, and overwrite whatever had been set in between.
    EditorGlobalsGuard(const EditorGlobalsGuard&) = delete;
    EditorGlobalsGuard& operator=(const EditorGlobalsGuard&) = delete;

private:
    // Save() fills this by position, so the members must stay in the same order as the list there.
    // Neighbours often share a type: swapping two int32_t members here alone would still compile
    // and would put each value back into the other's global.
    struct STATE {
        int32_t mode, target, request, dialogRow, category, module, rotation, elevation, paletteCategory, paletteRow,
            objectYaw, objectPitch, cursorColumn, cursorRow, selectedDraft, newKind;
        bool placing, placingObjects, searchActive, nameEdit, rotateVertical, replaceFromDraft, exportDone;
        float menuBarTarget, menuBarSlide, panelSlide, settingsFade, clock, scroll, scrollTarget, objectX, objectZ;
        float yaw, yawTarget, pitch, pitchTarget, distance, distanceTarget, focusX, focusZ, projScale, centreX, centreY;
        std::string search, name;
        std::wstring status;
        ks_editor::EditorTrack track;
        std::vector<ks_editor::EditorTrack> undo;
        std::vector<ks_editor::Decoration> palette;
        std::vector<int32_t> lists[ks_editor::kObjectPaletteCategories];
        // The pointers are copied, not the textures. A handle in this list must still be alive
        // when Restore puts it back, and a test that loads its own pages releases them before
        // that, as the guard won't.
        std::vector<TextureHandle*> textures;
        std::vector<std::wstring> textureNames;
        std::map<std::string, std::vector<ks_editor::Face>> cache;
        std::vector<ks_editor::Face> scene;
        std::vector<std::filesystem::path> draftPaths;
        std::vector<std::wstring> draftLabels;
        AudioSystem* audio;
    };
    static STATE Save()
    {
        STATE s{gEditorMode, gEditorTargetMode, gEditorRequest, gEditorDialogRow, gEditorCategory, gEditorModule,
                gEditorRotation, gEditorElevation, gEditorPaletteCategory, gEditorPaletteRow, gEditorObjectYaw,
                gEditorObjectPitch, gEditorCursorColumn, gEditorCursorRow, gEditorSelectedDraft, gEditorNewTrackKind,
                gEditorPlacing, gEditorPlacingObjects, gEditorSearchActive, gEditorNameEditActive,
                gEditorRotateVertical, gEditorReplaceFromDraft, gEditorExportDone, gEditorMenuBarTarget,
                gEditorMenuBarSlide, gEditorPanelSlide, gEditorSettingsFade, gEditorClock, gEditorPaletteScroll,
                gEditorPaletteScrollTarget, gEditorObjectCursorX, gEditorObjectCursorZ, gEditorYaw, gEditorYawTarget,
                gEditorPitch, gEditorPitchTarget, gEditorDistance, gEditorDistanceTarget, gEditorFocusX,
                gEditorFocusZ, gEditorProjScale, gEditorProjCentreX, gEditorProjCentreY, gEditorSearchText,
                gEditorNameText, gEditorStatus, gEditorTrack, gEditorUndo, gEditorPalette, {}, gEditorTextures,
                gEditorTextureNames, gEditorFaceCache, gEditorSceneFaces, gEditorDraftPaths, gEditorDraftLabels,
                gAudio};
        // An array member can't be initialised from another array inside the braces, so the list
        // above leaves it as {} and the categories are copied one by one.
        for (int i = 0; i < ks_editor::kObjectPaletteCategories; ++i) s.lists[i] = gEditorPaletteLists[i];
        return s;
    }
    // Assigns field by field from the saved state, which stays intact. A member added to STATE
    // needs a line here as well as in Save(), or its global keeps the test's value.
    static void Restore(const STATE& s)
    {
        gEditorMode = s.mode, gEditorTargetMode = s.target, gEditorRequest = s.request;
        gEditorDialogRow = s.dialogRow, gEditorCategory = s.category, gEditorModule = s.module;
        gEditorRotation = s.rotation, gEditorElevation = s.elevation;
        gEditorPaletteCategory = s.paletteCategory, gEditorPaletteRow = s.paletteRow;
        gEditorObjectYaw = s.objectYaw, gEditorObjectPitch = s.objectPitch;
        gEditorCursorColumn = s.cursorColumn, gEditorCursorRow = s.cursorRow;
        gEditorSelectedDraft = s.selectedDraft, gEditorNewTrackKind = s.newKind;
        gEditorPlacing = s.placing, gEditorPlacingObjects = s.placingObjects;
        gEditorSearchActive = s.searchActive, gEditorNameEditActive = s.nameEdit;
        gEditorRotateVertical = s.rotateVertical, gEditorReplaceFromDraft = s.replaceFromDraft;
        gEditorExportDone = s.exportDone;
        gEditorMenuBarTarget = s.menuBarTarget, gEditorMenuBarSlide = s.menuBarSlide;
        gEditorPanelSlide = s.panelSlide, gEditorSettingsFade = s.settingsFade, gEditorClock = s.clock;
        gEditorPaletteScroll = s.scroll, gEditorPaletteScrollTarget = s.scrollTarget;
        gEditorObjectCursorX = s.objectX, gEditorObjectCursorZ = s.objectZ;
        gEditorYaw = s.yaw, gEditorYawTarget = s.yawTarget, gEditorPitch = s.pitch, gEditorPitchTarget = s.pitchTarget;
        gEditorDistance = s.distance, gEditorDistanceTarget = s.distanceTarget;
        gEditorFocusX = s.focusX, gEditorFocusZ = s.focusZ;
        gEditorProjScale = s.projScale, gEditorProjCentreX = s.centreX, gEditorProjCentreY = s.centreY;
        gEditorSearchText = s.search, gEditorNameText = s.name, gEditorStatus = s.status;
        gEditorTrack = s.track, gEditorUndo = s.undo, gEditorPalette = s.palette;
        for (int i = 0; i < ks_editor::kObjectPaletteCategories; ++i) gEditorPaletteLists[i] = s.lists[i];
        gEditorTextures = s.textures, gEditorTextureNames = s.textureNames;
        gEditorFaceCache = s.cache, gEditorSceneFaces = s.scene;
        gEditorDraftPaths = s.draftPaths, gEditorDraftLabels = s.draftLabels;
        gAudio = s.audio;
        // These two are reset instead of put back, as STATE doesn't hold them: after a guard ends,
        // the menu page is blank and gEditorMenu is null, whatever they were before.
        gEditorMenuPage = MENU_PAGE{};
        gEditorMenu = nullptr;
    }

    STATE saved_;
};

class EditorStateTest : public GeneratedThemeTest {
protected:
    // Runs in a fixed order: the theme from the base class, the content folder, the guard, and
    // then the changes to globals. Derived fixtures call this first and put their own values on
    // top.
    void SetUp() override
    {
        GeneratedThemeTest::SetUp();
        // A failure here returns before the folder and the guard exist. TearDown still runs, and
        // resetting the two empty pointers does nothing.
        ASSERT_FALSE(GeneratedContent().empty());
        cwd_ = std::make_unique<ScopedCurrentDir>(GeneratedContent());
        // Comes before the assignments below, so the guard sees the values from before the test,
        // including gAudio and the texture list.
        guard_ = std::make_unique<EditorGlobalsGuard>();
        gAudio = nullptr;
        gEditorSoundLog.clear();
        // With gAudio null, the tests look at the log to learn which sounds were asked for.
        gEditorSoundLogging = true;
        gEditorUndo.clear();
        gEditorMode = gEditorTargetMode = ks_editor::Menu;
        gEditorTrack = ks_editor::EditorTrack{};
        gEditorPalette = GeneratedPalette();
        gEditorSearchText.clear();
        gEditorPaletteCategory = 0;
        // Follows the palette, the search text and the category, so the category lists are made
        // for this test's values and not for those of an earlier one.
        ks_editor::FilterEditorPalette();
        // Eight empty slots, one for each theme page. The old pointers are dropped without a
        // release because the guard's copy still holds them for Restore.
        gEditorTextures.assign(8, nullptr);
        gEditorTextureNames.assign(8, std::wstring());
        gEditorFaceCache.clear();
        gEditorSceneFaces.clear();
        gEditorMenuPage = MENU_PAGE{};
        gEditorMenu = nullptr;
    }
    // Undoes SetUp backwards: the globals go back while the content folder is still current, then
    // the folder, then the base class.
    void TearDown() override
    {
        // The logging switch and the log are not part of the guard's state, so they are cleared by
        // hand and logging ends up off.
        gEditorSoundLogging = false;
        gEditorSoundLog.clear();
        guard_.reset();
        cwd_.reset();
        GeneratedThemeTest::TearDown();
    }

    // The editor sounds logged since the last call.
    std::vector<std::string> TakeSounds()
    {
        // A moved-from vector has no promised content, so the clear() that follows is what makes
        // the log empty. With two sounds logged, the first call returns both and a second call
        // straight after returns none.
        std::vector<std::string> sounds = std::move(gEditorSoundLog);
        gEditorSoundLog.clear();
        return sounds;
    }
    // Looks for the exact name anywhere in the list; the order and the number of times it was
    // played don't matter.
    static bool Played(const std::vector<std::string>& sounds, const std::string& name)
    {
        return std::find(sounds.begin(), sounds.end(), name) != sounds.end();
    }

private:
    // Declared before guard_, and members are destroyed in reverse order, so even without TearDown
    // the globals would go back before the folder does.
    std::unique_ptr<ScopedCurrentDir> cwd_;
    std::unique_ptr<EditorGlobalsGuard> guard_;
};

} // namespace kstest
