// The single-player flow over fixture child screens: the order in which each
// game mode visits the screens, where every cancel leads back to, and the
// race request at the end.
#include "frontend/screens/single_player_flow.h"

#include <string>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/screens/top_level_menu.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

// A child that returns at once with the status the test gives it; the mode
// screen also sets the game mode as the real one does.
class CFixtureChild final : public CUIStateEngine {
public:
    constexpr explicit CFixtureChild(const char* name) : name_(name) {}
    const wchar_t* GetName() override { return L"FixtureChild"; }
    int32_t Process() override;
    const char* name_;
};

std::vector<std::string> gVisited;
std::vector<int32_t> gAnswers;   // the statuses of the children, in visiting order
size_t gNextAnswer = 0;
int32_t gChosenMode = GAME_MODE_SINGLE_RACE;

constinit CFixtureChild sMode{"mode"}, sCup{"cup"}, sSettings{"settings"}, sDifficulty{"difficulty"},
    sName{"name"}, sCar{"car"}, sTrack{"track"}, sOverview{"overview"};

// Each entry is visited once; a child without an answer stays current.
int32_t CFixtureChild::Process() {
    if (state != 0) return 1;
    state = 1;
    gVisited.push_back(name_);
    const int32_t answer = gNextAnswer < gAnswers.size() ? gAnswers[gNextAnswer++] : 0;
    if (answer > 0 && this == &sMode) gSession.gameMode = gChosenMode;
    if (answer != 0) Return(answer);
    return 1;
}

menutest::CMenuOnlyScreen gMainScreen;

class SinglePlayerFlow : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gSinglePlayerScreens = {&sMode, &sCup, &sSettings, &sDifficulty, &sName, &sCar, &sTrack, &sOverview};
        gVisited.clear();
        gAnswers.clear();
        gNextAnswer = 0;
        savedRequested_ = gRaceRequested;
        gRaceRequested = 0;
        gMainScreen.Enter(nullptr);
    }
    void TearDown() override {
        gRaceRequested = savedRequested_;
        gSinglePlayerScreens = kGameSinglePlayerScreens;
        gCurrentStateEngine = nullptr;
        MenuTest::TearDown();
    }

    // Starts the flow over the main screen with the session's switches, then
    // runs the current screen until the answers are used up and the flow
    // leaves (or 100 frames). The visited screens, then "race" or "main".
    std::string Walk(int32_t mode, std::vector<int32_t> answers, bool randomCars = false, bool randomTracks = false) {
        gChosenMode = mode;
        gAnswers = std::move(answers);
        gMainScreen.Push(&gSinglePlayerGame);
        for (int frame = 0; frame < 100 && gCurrentStateEngine && gCurrentStateEngine != &gMainScreen; frame++) {
            // The mode screen's choice comes first; the switches are the session's after it.
            if (gVisited.size() == 1) {
                gSession.randomCars = randomCars;
                gSession.randomTracks = randomTracks;
            }
            gCurrentStateEngine->Process();
        }
        std::string walk;
        for (const std::string& screen : gVisited) walk += screen + " ";
        if (gRaceRequested) walk += "race";
        else if (gCurrentStateEngine == &gMainScreen) walk += gSinglePlayerGame.status < 0 ? "main" : "main?";
        else walk += "stuck";
        return walk;
    }

private:
    int32_t savedRequested_ = 0;
};

TEST_F(SinglePlayerFlow, EachModeVisitsItsScreensInOrderAndRequestsTheRace) {
    struct Case {
        int32_t mode;
        const char* walk;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, "mode difficulty name car track settings overview race"},
        {GAME_MODE_CHAMPIONSHIP, "mode difficulty name car cup overview race"},
        {GAME_MODE_TIME_TRIAL, "mode difficulty name car track overview race"},
        {GAME_MODE_PRACTICE, "mode difficulty name car track overview race"},
        {GAME_MODE_STUNT_ARENA, "mode difficulty name car track overview race"},
        {GAME_MODE_TINDREL_FERRAGO, "mode difficulty name track overview race"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gVisited.clear();
        gNextAnswer = 0;
        gRaceRequested = 0;
        gMainScreen.Enter(nullptr);
        EXPECT_EQ(Walk(c.mode, std::vector<int32_t>(8, 1)), c.walk);
        EXPECT_EQ(gCurrentStateEngine, nullptr);
    }
}

TEST_F(SinglePlayerFlow, EachCancelStepsBackOneScreen) {
    struct Case {
        const char* what;
        int32_t mode;
        bool randomCars, randomTracks;
        std::vector<int32_t> answers;
        const char* walk;
    } cases[] = {
        {"mode", GAME_MODE_SINGLE_RACE, false, false, {-1}, "mode main"},
        {"difficulty", GAME_MODE_SINGLE_RACE, false, false, {1, -1, -1}, "mode difficulty mode main"},
        {"name", GAME_MODE_SINGLE_RACE, false, false, {1, 1, -1, -1, -1},
         "mode difficulty name difficulty mode main"},
        {"car", GAME_MODE_SINGLE_RACE, false, false, {1, 1, 1, -1, -1, -1, -1},
         "mode difficulty name car name difficulty mode main"},
        {"track", GAME_MODE_SINGLE_RACE, false, false, {1, 1, 1, 1, -1, -1, -1, -1, -1, -1},
         "mode difficulty name car track car name difficulty mode main"},
        {"track, Tindrel Ferrago", GAME_MODE_TINDREL_FERRAGO, false, false, {1, 1, 1, -1, -1, -1, -1},
         "mode difficulty name track name difficulty mode main"},
        {"track, random cars", GAME_MODE_TIME_TRIAL, true, false, {1, 1, 1, 1, -1, -1},
         "mode difficulty name car track name difficulty"},
        {"settings", GAME_MODE_SINGLE_RACE, false, false, {1, 1, 1, 1, 1, -1, -1},
         "mode difficulty name car track settings track car"},
        {"summary, Single Race", GAME_MODE_SINGLE_RACE, false, false, {1, 1, 1, 1, 1, 1, -1, 1, 1},
         "mode difficulty name car track settings overview settings overview race"},
        {"summary, Championship", GAME_MODE_CHAMPIONSHIP, false, false, {1, 1, 1, 1, 1, -1, -1, -1},
         "mode difficulty name car cup overview cup car name"},
        {"cup", GAME_MODE_CHAMPIONSHIP, false, false, {1, 1, 1, 1, -1, 1, 1, 1},
         "mode difficulty name car cup car cup overview race"},
        {"summary, Time Trial", GAME_MODE_TIME_TRIAL, false, false, {1, 1, 1, 1, 1, -1, -1},
         "mode difficulty name car track overview track car"},
        {"summary, random tracks", GAME_MODE_TIME_TRIAL, false, true, {1, 1, 1, 1, 1, -1, -1},
         "mode difficulty name car track overview car name"},
        {"summary, random tracks and cars", GAME_MODE_TIME_TRIAL, true, true, {1, 1, 1, 1, 1, -1, -1},
         "mode difficulty name car track overview name difficulty"},
        {"summary, random tracks, Tindrel Ferrago", GAME_MODE_TINDREL_FERRAGO, false, true, {1, 1, 1, 1, -1, -1},
         "mode difficulty name track overview name difficulty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gVisited.clear();
        gNextAnswer = 0;
        gRaceRequested = 0;
        gMainScreen.Enter(nullptr);
        std::string walk = Walk(c.mode, c.answers, c.randomCars, c.randomTracks);
        // Walks that run out of answers end on the screen still waiting.
        if (walk.size() >= 6 && walk.compare(walk.size() - 6, 6, " stuck") == 0) walk.resize(walk.size() - 6);
        EXPECT_EQ(walk, c.walk);
    }
}

// The main menu's Single Player row starts the flow with a fresh single race.
TEST_F(SinglePlayerFlow, SinglePlayerOnTheMainMenuStartsTheFlow) {
    LoadDefaultTexts();
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    gSession.randomCars = gSession.randomTracks = 1;
    gMenuPlayer = 2;
    gMainMenuPage.cursor = MAIN_MENU_ROW_SINGLE_PLAYER;
    gTopLevelMenu.Enter(nullptr);
    gTopLevelMenu.Process();
    SettleMenu();
    gLocalInputs[0].menuAction = MENU_CONFIRM;
    gTopLevelMenu.Process();
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gSession.randomCars, 0);
    EXPECT_EQ(gSession.randomTracks, 0);
    EXPECT_EQ(gMenuPlayer, 0);
    EXPECT_EQ(gCurrentStateEngine, &gSinglePlayerGame);
    gSinglePlayerGame.Process();
    EXPECT_EQ(gCurrentStateEngine, &sMode);
    EXPECT_EQ(menutest::gFake.cameraMoves.back(), 14);
    gMenuPlayer = 0;
}

} // namespace
