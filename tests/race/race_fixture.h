// A race on the generated content, loaded on the recording back-end.
//
// The content generator writes the game's content once per test process into
// a scratch folder (GeneratedContent). Each test of a RaceFixture runs with
// that folder as the current directory and the content discovered, on a
// recording renderer, with the menus' race choices at a Single Race of one
// human and seven CPU cars on track_00 (3 laps, pickups on) and a fixed seed:
//
//   SetUpRace(GAME_MODE_SINGLE_RACE);        // SetupRaceForMode from the menu choices
//   ASSERT_EQ(LoadRace(), "");               // LoadRace; its error message, "" when it loaded
//   StepFrames(60);                          // 60 race frames of 16 ms
//
// Files a test changes go through HideFile and WriteFile and are put back
// when the test ends. TearDown frees the race, empties the catalogue and the
// level table, destroys the renderer and restores the globals it changed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generated_content.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

struct RenderWorldHolder;

namespace kstest {

class RaceFixture : public ::testing::Test {
protected:
    RaceFixture();
    ~RaceFixture() override;
    void SetUp() override;
    void TearDown() override;

    // gSession.gameMode = mode, then SetupRaceForMode from the menu choices
    // (gMenuRaceOptions, gSelectedCar, gLocalPlayers[0].name).
    void SetUpRace(int32_t mode);
    // LoadRace into the fixture's holder; the message of what it threw, ""
    // when the race loaded.
    std::string LoadRace();
    // FreeRace on the fixture's holder.
    void FreeRace();

    // One race frame of `ms` milliseconds: the frame and wall clocks advance
    // as the frame loop advances them, then the race update runs inside a
    // render frame of the recording back-end.
    void StepFrame(uint32_t ms = 16);
    void StepFrames(int count, uint32_t ms = 16);
    // One race frame of 16 ms updated and drawn (DrawRaceFrame) inside a
    // render frame; DrawnWorldFrame draws the fog colour and the world pass
    // first, as the frame loop does.
    void DrawnFrame();
    void DrawnWorldFrame();
    // The race update of one frame (UpdateRaceFrame).
    void UpdateRace();

    // Moves a content file (path relative to the data folder) aside until the
    // test ends.
    void HideFile(const std::string& relative);
    // Writes a content file (replacing one that exists) until the test ends.
    void WriteFile(const std::string& relative, const std::string& bytes);
    // Puts every hidden and written file back now.
    void RestoreFiles();
    // A copy of a content file's bytes.
    static std::string ReadFile(const std::string& relative);

    // Gives the slot the CPU driver as its control source: its car is driven
    // as a CPU car's is, whatever its player type. A local player's car still
    // rights itself after 3 s on its roof, as the local controls make it do
    // (weapons overturn cars).
    static void GiveCpuControlSource(PLAYER_SLOT* slot);

    // Players in the active list, in creation order.
    static std::vector<PLAYER_SLOT*> Players();
    // The index of track_00 in the level table.
    static int32_t Track00();

    RendererFacade facade_;
    RecordingBackend* recorder_ = nullptr;
    RenderWorldHolder* holder_ = nullptr;

private:
    struct SAVED;
    std::unique_ptr<SAVED> saved_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> hidden_;   // original, aside
    std::vector<std::pair<std::filesystem::path, std::string>> written_;           // file, old bytes ("\x01" none)
    std::filesystem::path previousDir_;
};

} // namespace kstest
