// The editor state fixture with a recording renderer (the theme pages load
// as textures), and the shell's globals the lifecycle, input and test-drive
// tests change put back afterwards: the editor's flags, camera pan, export
// and test-drive state, the session, the menus' race choices, the selected
// track, the custom level rows, the pointer record, the menu controller and
// the current screen.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/editor_state_fixture.h"
#include "editor/test_drive.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "level/level_table.h"
#include "platform/device_input.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/render_fixture.h"

namespace kstest {

class EditorShellTest : public EditorStateTest {
protected:
    void SetUp() override
    {
        EditorStateTest::SetUp();
        ResetDrawGlobals();
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        gRenderer = &facade_;
        BeginRenderFrame(facade_);
        saved_ = Saved{gEditorActive, gEditorTestDriveActive, gEditorAssetsLoaded, gEditorStarterMade,
                       gEditorGridVisible, gEditorPanX, gEditorPanZ, gEditorExportPath, gEditorTestDrivePath,
                       gEditorExportIsTestDrive, gEditorSavedSession, gEditorSavedTrackPath,
                       ks_editor::gEditorSavedRaceChoices, gSession, gMenuRaceOptions, {}, gPointerInput,
                       gCurrentStateEngine, gRaceRequested, gFrameDt};
        std::memcpy(saved_.trackPath, gSelectedTrackPath, sizeof saved_.trackPath);
        std::copy(gCustomLevels, gCustomLevels + LEVEL_CUSTOM_MAX, savedRows_.begin());
        gEditorActive = gEditorTestDriveActive = false;
        gLevelCount = LEVEL_STOCK_COUNT + 2;   // the stock rows and two custom ones
        gEditorGridVisible = true;
        gEditorPanX = gEditorPanZ = 0.0f;
        gEditorMenu = &gMenu;
        InitMenu(gMenu);
        gCurrentStateEngine = nullptr;
        gPointerInput = POINTER_INPUT_STATE{};
        gPointerInput.keyboardFocus = 1;
        gPointerInput.windowHeight = 720;
    }
    void TearDown() override
    {
        WaitForTrackBuildJob();
        ks_editor::gEditorBuildJob = {};
        for (TextureHandle*& t : gEditorTextures)
            if (t) ReleaseTextureHandle(t), t = nullptr;
        gEditorTextures.assign(8, nullptr);
        InitMenu(gMenu);
        gEditorActive = saved_.active, gEditorTestDriveActive = saved_.testDrive;
        gEditorAssetsLoaded = saved_.assetsLoaded, gEditorStarterMade = saved_.starterMade;
        gEditorGridVisible = saved_.grid, gEditorPanX = saved_.panX, gEditorPanZ = saved_.panZ;
        gEditorExportPath = saved_.exportPath, gEditorTestDrivePath = saved_.testDrivePath;
        gEditorExportIsTestDrive = saved_.exportIsTestDrive;
        gEditorSavedSession = saved_.savedSession, gEditorSavedTrackPath = saved_.savedTrackPath;
        ks_editor::gEditorSavedRaceChoices = saved_.savedChoices;
        gSession = saved_.session, gMenuRaceOptions = saved_.options;
        std::memcpy(gSelectedTrackPath, saved_.trackPath, sizeof saved_.trackPath);
        gPointerInput = saved_.pointer, gCurrentStateEngine = saved_.screen, gRaceRequested = saved_.raceRequested;
        gFrameDt = saved_.frameDt;
        std::copy(savedRows_.begin(), savedRows_.end(), gCustomLevels);
        DestroyRenderer(facade_);
        ResetDrawGlobals();
        dataView_.reset();
        scratch_.reset();
        EditorStateTest::TearDown();
    }

    // A data folder of its own (a view of the generated content) as the
    // current folder, for tests that write exports and test drives.
    void UseOwnDataFolder()
    {
        scratch_ = std::make_unique<ScratchDir>();
        ASSERT_TRUE(MakeGeneratedContentView(scratch_->path()));
        dataView_ = std::make_unique<ScopedCurrentDir>(scratch_->path());
    }
    const std::filesystem::path& DataFolder() const { return scratch_->path(); }

    // The editor open on the menu bar, settled.
    static void OpenSettled(int32_t mode = ks_editor::Menu)
    {
        gEditorActive = true;
        gEditorRequest = 0;
        ks_editor::SetEditorMode(mode);
        gEditorMenuBarSlide = mode == ks_editor::Menu ? 1.0f : 0.0f;
    }

    RendererFacade facade_;

private:
    struct Saved {
        bool active, testDrive, assetsLoaded, starterMade, grid;
        float panX, panZ;
        std::filesystem::path exportPath, testDrivePath;
        bool exportIsTestDrive;
        SESSION_STATE savedSession;
        std::string savedTrackPath;
        ks_editor::SavedRaceChoices savedChoices;
        SESSION_STATE session;
        MENU_RACE_OPTIONS options;
        char trackPath[260];
        POINTER_INPUT_STATE pointer;
        CStateEngine* screen;
        int32_t raceRequested;
        float frameDt;
    };
    Saved saved_{};
    std::vector<LEVEL_ENTRY> savedRows_ = std::vector<LEVEL_ENTRY>(LEVEL_CUSTOM_MAX);
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<ScopedCurrentDir> dataView_;
};

} // namespace kstest
