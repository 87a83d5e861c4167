// The track selection and the race overview over a parent screen, on a small
// data folder of installed levels, with the menu fixture's fakes: the stock
// level table with track_00 (and its reversed folder), track_02, track_07
// (multiplayer only, opened by progress), the battle arenas track_16 and
// track_17 and the stunt arena installed; the rest of the stock rows are missing. The menus' race
// choices and the selection globals are saved and put back.
#pragma once
#include <cstring>
#include <cwchar>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"
#include "level/content_fixture.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "test_support.h"

namespace tracktest {

// The screen below the one a test enters: it only runs the menu.
inline menutest::CMenuOnlyScreen gParentScreen;

class TrackScreenTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        savedOptions_ = gMenuRaceOptions;
        std::memcpy(savedPath_, gSelectedTrackPath, sizeof savedPath_);
        std::memcpy(savedIndices_, gSelectedLevelIndices, sizeof savedIndices_);
        std::memcpy(savedFolder_, gRaceSetup.levelFolder, sizeof savedFolder_);
        savedStars_ = gStarProgress;
        savedFrontend_ = gFrontendLevelName;
        savedSave_ = gSaveDirectory;
        savedWall_ = gWallTimeMs;
        savedRaceDt_ = gRaceFrameDt;
        savedBackground_ = gBackgroundRaceActive;
        gSaveDirectory = (dir_.path() / "save").string();
        gBackgroundRaceActive = 0;
        gRaceFrameDt = 0.0f;
        gWallTimeMs = 0;

        ResetLevelTable();
        for (int32_t i = 0; i < LEVEL_STOCK_COUNT; i++)
            std::swprintf(gLevelTable[i].displayName, LEVEL_NAME_SIZE, L"Track %d", i);
        kstest::WriteLevel(dir_, "track_00");
        dir_.write("levels/track_00/reversed/track_00.w", "rw");
        for (const char* folder : {"track_02", "track_07", "track_16", "track_17", "stunts"})
            kstest::WriteLevel(dir_, folder);
        gLevelTable[16].flags = gLevelTable[17].flags = 0x03;   // discovery opens installed arenas
        gLevelTable[15].flags = 0x03;
        gLevelTable[7].flags = 0x23;   // opened by progress, but multiplayer only
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gSession.randomTracks = 0;
        gMenuRaceOptions.track = 0;
        gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 0;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "D:\\levels\\track_00");
        gParentScreen.Enter(nullptr);
    }
    void TearDown() override {
        gCurrentStateEngine = nullptr;
        ResetLevelTable();
        gOnlineMenusActive = false;
        gBackdropPickerActive = 0;
        gBackgroundRaceActive = savedBackground_;
        gRaceFrameDt = savedRaceDt_;
        gWallTimeMs = savedWall_;
        gSaveDirectory = savedSave_;
        gFrontendLevelName = savedFrontend_;
        gStarProgress = savedStars_;
        std::memcpy(gRaceSetup.levelFolder, savedFolder_, sizeof savedFolder_);
        std::memcpy(gSelectedLevelIndices, savedIndices_, sizeof savedIndices_);
        std::memcpy(gSelectedTrackPath, savedPath_, sizeof savedPath_);
        gMenuRaceOptions = savedOptions_;
        MenuTest::TearDown();
    }

    // The texts drawn in the last screen frame.
    bool Drew(const std::wstring& text) const {
        for (const menutest::DRAWN_TEXT& t : menutest::gFake.texts)
            if (t.text == text) return true;
        return false;
    }
    const menutest::DRAWN_TEXT* Find(const std::wstring& text) const {
        for (const menutest::DRAWN_TEXT& t : menutest::gFake.texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    // Frames of the current screen until the menu rests on a page (at most 200).
    void Settle() {
        int frames = 0;
        do {
            ScreenFrame();
        } while (++frames < 200 && (gMenu.slideState != MENU_SLIDE_REST || !gMenu.currentPage));
    }

    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};

private:
    MENU_RACE_OPTIONS savedOptions_{};
    char savedPath_[260]{};
    int32_t savedIndices_[2]{};
    char savedFolder_[RACE_SETUP_FOLDER_SIZE]{};
    STAR_PROGRESS savedStars_{};
    std::string savedFrontend_;
    std::string savedSave_;
    uint32_t savedWall_ = 0;
    float savedRaceDt_ = 0.0f;
    int32_t savedBackground_ = 0;
};

} // namespace tracktest
