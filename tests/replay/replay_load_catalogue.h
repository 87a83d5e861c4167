// A content set just large enough to load replays against, for the load's
// fuzz target, its seeds and its benchmark: track_00 "installed" as three
// empty files in the current folder, and a catalogue of two installed cars,
// the second with two skins. Header-only: the fuzz target links no test code.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "level/level_table.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_header.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace kstest {

inline const char* const kReplayLoadCarPaths[2] = {"D:\\cars\\car00\\parameters.txt", "D:\\cars\\car01\\parameters.txt"};
inline const char* const kReplayLoadSkinPaths[2][2] = {{"cars/car00/car.bmp", ""},
                                                       {"cars/car01/car.bmp", "cars/car01/car_red.bmp"}};

// Writes the track's files into the current folder and installs the catalogue.
inline void InstallReplayLoadCatalogue()
{
    std::filesystem::create_directories("levels/track_00");
    for (const char* ext : {"inf", "w", "ncp"}) std::ofstream(std::string("levels/track_00/track_00.") + ext);
    ResetLevelTable();
    gCarCount = 2;
    gCarCatalogue.assign(kReplayLoadCarPaths, kReplayLoadCarPaths + 2);
    gCarInstalled.assign(2, 1);
    gCarSkins.assign(2, CAR_SKIN_SET{});
    gCarSkins[0].imagePaths = {kReplayLoadSkinPaths[0][0]};
    gCarSkins[0].names = {"Default"};
    gCarSkins[1].imagePaths = {kReplayLoadSkinPaths[1][0], kReplayLoadSkinPaths[1][1]};
    gCarSkins[1].names = {"Default", "red"};
}

// A header of a Single Race on track_00 of `cars` CPU entries (at most 16),
// alternating the two cars, every second entry of car 1 on its red skin.
inline ReplayHeader MakeReplayLoadHeader(int32_t cars)
{
    RACE_SETUP setup{};
    setup.entryCount = cars;
    setup.gameMode = GAME_MODE_SINGLE_RACE;
    setup.laps = 3;
    setup.pickups = 1;
    std::strcpy(setup.levelFolder, "D:\\levels\\track_00");
    ReplayHeader header;
    InitReplayHeader(header);
    for (int32_t i = 0; i < cars; i++) {
        GRID_ENTRY& e = setup.entries[i];
        e.kind = GRID_KIND_CPU;
        e.controlSource = CONTROL_SOURCE_NONE;
        e.gridSlot = i;
        e.car = i % 2;
        e.skin = (i % 4) == 3 ? 1 : 0;
        std::snprintf(e.name, sizeof e.name, "Driver %d", i);
        std::strcpy(header.carPaths[i], kReplayLoadCarPaths[e.car]);
        std::strcpy(header.skinPaths[i], kReplayLoadSkinPaths[e.car][e.skin]);
    }
    SetReplayHeaderSetup(header, setup);
    return header;
}

} // namespace kstest
