/*
 * Tests the checks that a menu script requests by keyword: that a check passes in a fitting state,
 * fails with its exact message after a change, and gives the expected report when the game's own
 * services answer instead of the fakes. Baseline puts the game's globals, the fake answers and a
 * paintable frame at rest; small setter functions then build the state a check wants, and Run
 * turns a thrown failure into text to compare. The checks read globals, so the fixture saves them
 * when it is constructed and TearDown puts them back. Baseline also reinstalls the game's
 * services, so a test assigns kFakeServices after it. Later tests cover printed results, the
 * script runner that makes the checks at the end of a step, and the pixel counters on hand-painted
 * frames.
 */
#include "app/script_expectations.h"

#include "app/entry.h"
#include "app/frame_loop.h"
#include "app/frame_pixel_checks.h"
#include "app/input.h"
#include "app/launch_options.h"
#include "app/menu_script.h"
#include "devtools/devtools_services.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "race/race_hud.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "platform/not_in_build.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- fakes of the owners ------------------------------------------------------------

// What the fake owners answer.
struct FAKE_OWNERS {
    // Read through kFakeServices only. The standings rows must also pass with the game's own
    // service, so StandingsList sets gStandingsListOn together with this.
    bool standings = false;
    bool level20 = false;
    bool cupLevelsCompleted = false;
    bool cupWon = false;
    // The resting value 1 does not suit cup-loser-podium: that row sets 4 to pass, and 3 already
    // fails it.
    int32_t cupPlace = 1;
    int32_t animatedCars = 0;
    // Null means the podium test finds nothing wrong. Otherwise the fake throws this text, and the
    // check has to let it through unchanged.
    const char* podiumTestError = nullptr;
    bool bodyModelsLoaded = true;
    bool cameraTarget = true;
    // Must differ from frontendEntry4: the backdrop check reports a moved camera when the two are
    // equal, which one table row provokes by copying that value here.
    VECTOR3 cameraPosition{100, -200, 300};
    // The backdrop check accepts a gap up to and including 1000; 1000.5 fails.
    float cutGap = 0.0f;
    // Written by the fake instead of answered: it keeps the name of the race regression a check
    // asked for, so that a test can compare it.
    std::string regression;
    // Counts calls to the fake, so a test can tell that the sound scale was tested once per
    // backdrop check.
    int32_t soundScaleTests = 0;
    int32_t menuRows = 0;
    // The fake gives this for row 2 and 0 for other rows. The online-pause row passes with 3 and
    // fails with 5.
    int32_t optionsRowKind = 0;
    // The frontend-menu checks want these two equal; 200 against 201 is enough to fail.
    float menuWidth = 200, measuredWidth = 200;
    bool mainMenu = false;
    bool progressRow = false;
    bool hudRow = false;
    bool steeringRow = false;
    bool textEntry = false;
    bool remembered = false;
    bool onPlatform = false;
    bool matchesPlatform = false;
    bool splash = false;
    // The fake hands out both together. The Press Start check compares them, so at rest they are
    // the same point.
    VECTOR3 frontendCamera{0, 0, 0}, frontendTarget{0, 0, 0};
    VECTOR3 frontendEntry4{10, -20, 30};
    std::string status, room = "Kestrune game";
    // Together with the room name above, this resting value is what online-configured-lobby
    // expects; a limit of 4 fails it.
    int32_t playerLimit = 8;
    // One player, which is what online-solo-running needs; 2 fails it.
    int32_t roster = 1;
    bool onlineRaceRunning = false;
};
// One global object, because the lambdas of kFakeServices capture nothing and have to find their
// answers somewhere. Baseline assigns a fresh FAKE_OWNERS, so answers do not carry over from one
// table row to the next.
FAKE_OWNERS gFake;

// Filled by position, so the order of these lambdas has to follow the member order of
// SCRIPT_CHECK_SERVICES. A member inserted there needs its lambda at the same place here; two
// neighbours of the same signature would swap without a compile error.
const SCRIPT_CHECK_SERVICES kFakeServices = {
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return gFake.standings; },
    [] { return gFake.level20; },
    [](int32_t) { return gFake.cupLevelsCompleted; },
    [] { return gFake.cupWon; },
    [] { return gFake.cupPlace; },
    [] { return gFake.animatedCars; },
    [] {
        // Thrown as a std::runtime_error so that Run catches it like a failure of the check
        // itself.
        if (gFake.podiumTestError) throw std::runtime_error(gFake.podiumTestError);
    },
    [](const PLAYER_SLOT*) { return gFake.bodyModelsLoaded; },
    [] { return gFake.cameraTarget; },
    [] { return gFake.cameraPosition; },
    [] { return gFake.cutGap; },
    [](const std::string& name) { gFake.regression = name; },
    [](float) { gFake.soundScaleTests++; },
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return gFake.menuRows; },
    [](int32_t row) { return row == 2 ? gFake.optionsRowKind : 0; },
    [] { return gFake.menuWidth; },
    [] { return gFake.measuredWidth; },
    [] { return gFake.mainMenu; },
    [] { return gFake.progressRow; },
    [] { return gFake.hudRow; },
    [] { return gFake.steeringRow; },
    [] { return gFake.textEntry; },
    [] { return gFake.remembered; },
    [] { return gFake.onPlatform; },
    [] { return gFake.matchesPlatform; },
    [] { return gFake.splash; },
    [](VECTOR3& position, VECTOR3& target) {
        // Both results leave through the reference parameters, so one call gives a matching camera
        // and target.
        position = gFake.frontendCamera;
        target = gFake.frontendTarget;
    },
    [](int32_t index) { return index == 4 ? gFake.frontendEntry4 : VECTOR3{0, 0, 0}; },
    [] {},
    [] { return gFake.status; },
    [] { return gFake.room; },
    [] { return gFake.playerLimit; },
    [] { return gFake.roster; },
    [] { return gFake.onlineRaceRunning; },
};

// A back-end whose read-back frame is a picture the test paints.
class PictureBackend : public RecordingBackend {
public:
    // An empty picture means that the test painted nothing, and the recording back-end's own frame
    // is read. Otherwise the painted bytes are copied to the caller, so the picture stays as it is
    // and a later check reads the same frame again.
    void ReadFramePixels(std::vector<uint8_t>& out) override {
        if (picture.empty()) RecordingBackend::ReadFramePixels(out);
        else out = picture;
    }
    // RGBA, four bytes a pixel, row by row from the top. Baseline empties it; Paint gives it 640 x
    // 480 pixels.
    std::vector<uint8_t> picture;
};

// Eight CPU cars behind the menus, each with a body.
struct BACKDROP_CARS {
    // The slot at an index points to the body at the same index, and the slots link to one
    // another, so the two arrays have to live and die together at fixed addresses. The fixture
    // therefore holds them on the heap behind one pointer.
    PLAYER_SLOT slots[8];
    WORLD_OBJECT bodies[8];
};

// The state every check reads, saved before a test and put back after it.
struct SAVED_GLOBALS {
    // The default member initialisers do the saving: constructing the object copies the globals as
    // they are at that moment. A global added here also needs its line in Restore, or tests that
    // change it affect the ones that follow.
    PLAYER_SETTINGS_VALUES settings = gPlayerSettings;
    std::string frontendLevel = gFrontendLevelName;
    SESSION_STATE session = gSession;
    MENU_RACE_OPTIONS raceOptions = gMenuRaceOptions;
    // An array cannot be initialised from another array, so the constructor fills this one with
    // memcpy.
    LOCAL_PLAYER_RECORD players[4];
    int32_t selectedCar = gSelectedCar;
    int32_t backgroundRace = gBackgroundRaceActive;
    bool podium = gPodiumPending;
    uint32_t raceClock = gRaceClockMs;
    int32_t countdown = gCountdownMs;
    // Only the pointer is saved, not the camera it points to. The same holds for the player list
    // and the car table below.
    CAMERA* camera = gCurrentCamera;
    bool online = gOnlineSessionActive, host = gOnlineIsHost, launched = gInOnlineRace;
    int32_t onlineMode = gOnlineMode;
    int fadeMode = gScreenFadeMode;
    float fadeAmount = gScreenFadeAmount;
    PLAYER_SLOT* playerList = gPlayerList;
    RACE_SETUP setup = gRaceSetup;
    std::string backdropTrack = gBackdropTrackName;
    int32_t promptFamily = gDetectedPromptFamily;
    std::string settingsPath = gPlayerSettingsPath;
    CAR_INFO* carInfo = gCarInfo;
    int32_t carCount = gCarCount;
    std::vector<uint8_t> installed = gCarInstalled;
    CHAMPIONSHIP_STATE championship = gChampionship;
    int32_t fullInstallation = gFullInstallation;
    int32_t standingsOn = gStandingsListOn;

    SAVED_GLOBALS() { std::memcpy(players, gLocalPlayers, sizeof players); }
    // Const and repeatable: Baseline calls it before each table row and TearDown calls it once
    // more, each time from the same saved values.
    void Restore() const {
        gPlayerSettings = settings;
        gFrontendLevelName = frontendLevel;
        gSession = session;
        gMenuRaceOptions = raceOptions;
        std::memcpy(gLocalPlayers, players, sizeof players);
        gSelectedCar = selectedCar;
        gBackgroundRaceActive = backgroundRace;
        gPodiumPending = podium;
        gRaceClockMs = raceClock;
        gCountdownMs = countdown;
        gCurrentCamera = camera;
        gOnlineSessionActive = online;
        gOnlineIsHost = host;
        gInOnlineRace = launched;
        gOnlineMode = onlineMode;
        gScreenFadeMode = fadeMode;
        gScreenFadeAmount = fadeAmount;
        gPlayerList = playerList;
        gRaceSetup = setup;
        gBackdropTrackName = backdropTrack;
        gDetectedPromptFamily = promptFamily;
        gPlayerSettingsPath = settingsPath;
        gCarInfo = carInfo;
        gCarCount = carCount;
        gCarInstalled = installed;
        gChampionship = championship;
        gFullInstallation = fullInstallation;
        gStandingsListOn = standingsOn;
        // Not saved but set to fixed values: scale 1 and offsets 0. The checks report a HUD
        // transform that was left changed, which the any-screenshot row provokes with an offset of
        // 3.
        gUiTransform[0] = 1.0f;
        gUiTransform[1] = gUiTransform[2] = 0.0f;
        ResetLevelTable();
        // From here until a test assigns kFakeServices, the game's own services answer. This
        // replaces the whole table, so the override of RequireOnlinePlay has to come after it.
        gScriptCheckServices = kGameScriptCheckServices;
        // The online checks read the real session, which these cases do not
        // open: here they run as in a build without online play (the
        // scripts of online.script_keywords run them on a real session).
        gScriptCheckServices.RequireOnlinePlay = [] { throw ks::NotInBuild("online play"); };
        // Drops the steps, the count of checked steps and the recorded cars of the previous test.
        gMenuScript = MENU_SCRIPT();
    }
};

// Level indices of the custom rows the checks name.
constexpr int32_t kMarlowisk = 21;
constexpr int32_t kVelmorin = 22;
constexpr int32_t kVorrowStunt = 23;

// The members are public: the setters of the keyword table reach them.
class ScriptExpectations : public testing::Test {
public:
    void SetUp() override { Baseline(); }
    // Runs before the fixture's members are destroyed. That matters because gCarInfo and
    // gPlayerList may point into cars and backdrop, which end with the fixture.
    void TearDown() override { saved.Restore(); }

    // Everything at rest: no race, no menu, the frontend, nothing online.
    void Baseline() {
        // Has to come first: it writes the saved values back over many of the globals set below
        // and resets the level table, to which the custom levels are then added again.
        saved.Restore();
        gFake = FAKE_OWNERS();
        state = MainLoopState();
        gPlayerSettings = PLAYER_SETTINGS_VALUES();
        gFrontendLevelName = "frontend";
        gSession = SESSION_STATE{};
        gSession.gameMode = GAME_MODE_FRONTEND;
        // The level that the frontend checks and the backdrop report expect: frontend-hood-autumn
        // fails once this becomes 2, and the backdrop line prints it as "menu level 13".
        gSession.levelIndex = 13;
        gMenuRaceOptions = MENU_RACE_OPTIONS{};
        InitMenu(gMenu);
        std::memset(gLocalPlayers, 0, sizeof gLocalPlayers);
        gSelectedCar = 0;
        gBackgroundRaceActive = 0;
        gPodiumPending = false;
        gRaceClockMs = 0;
        gCountdownMs = 0;
        gCurrentCamera = nullptr;
        gOnlineSessionActive = gOnlineIsHost = gInOnlineRace = false;
        gOnlineMode = 0;
        gScreenFadeMode = SCREEN_FADE_NONE;
        gPlayerList = nullptr;
        gRaceSetup = RACE_SETUP{};
        gBackdropTrackName.clear();
        gDetectedPromptFamily = 0;
        // Lies in the test's scratch directory, so the player's own settings are not touched.
        // WriteSettings writes a file of the same name there.
        gPlayerSettingsPath = (dir.path() / "kestrune.cfg").string();
        // Fifty default cars, numbered 0 to 49. The pointer is taken after the assignment because
        // assign may move the storage, and gCarCount and gCarInstalled have to agree with this
        // size.
        cars.assign(50, CAR_INFO{});
        gCarInfo = cars.data();
        gCarCount = 50;
        // Each car counts as installed. The custom-only rows clear the flags again and leave just
        // car 49.
        gCarInstalled.assign(50, 1);
        gChampionship = CHAMPIONSHIP_STATE{};
        gChampionship.cup = 1;
        gFullInstallation = 1;
        gStandingsListOn = 0;
        AddCustomLevel(kMarlowisk, "marlowisk", LEVEL_KIND_CUSTOM_RACE);
        AddCustomLevel(kVelmorin, "velmorin", LEVEL_KIND_CUSTOM_RACE);
        AddCustomLevel(kVorrowStunt, "vorrowstunt", LEVEL_KIND_STUNT);
        // Without this, a check after a capture would still read the frame painted by the previous
        // table row.
        backend->picture.clear();
        SetFrameClearColour(renderer, 0x406080);
    }
    static void AddCustomLevel(int32_t index, const char* folder, LEVEL_KIND kind) {
        // Custom levels are numbered after the stock ones, so the index has to be at least
        // LEVEL_STOCK_COUNT; a smaller one would address memory before the custom table.
        LEVEL_ENTRY& row = gCustomLevelBase[index - LEVEL_STOCK_COUNT];
        row = LEVEL_ENTRY{};
        // snprintf cuts a name that is too long for the field and still ends it with a zero.
        std::snprintf(row.folder, sizeof row.folder, "%s", folder);
        FormatLevelPath(row.path, "D:\\levels\\%s", folder);
        row.kind = kind;
        row.flags = 0x07;
        // The count must exceed the highest index in use, so index 23 raises it to at least 24.
        // Taking the maximum keeps the result independent of the order in which levels are added.
        gLevelCount = std::max(gLevelCount, index + 1);
    }

    // The cars behind the menus: eight CPU cars of `car`, `moving` of them faster than 10.
    void PutBackdropCars(int32_t count, int32_t moving, int32_t car = 0) {
        // Replaces the grid as a whole, so pointers into the previous one end here. Callers that
        // want a camera on one of the cars set its target after this call. At most eight cars fit.
        backdrop = std::make_unique<BACKDROP_CARS>();
        for (int32_t i = 0; i < count; i++) {
            PLAYER_SLOT& slot = backdrop->slots[i];
            slot.type = PLAYER_CPU;
            slot.car.carInfoIndex = car;
            slot.body = &backdrop->bodies[i];
            slot.body->body.pos = {float(i) * 100.0f, 0.0f, 50.0f};
            // The first speed is sqrt(64 + 37.21) = 10.06 from x and z alone, just over the limit
            // of 10. The other is sqrt(64 + 36) = 10 exactly, which counts as standing.
            slot.body->body.vel = i < moving ? VECTOR3{8.0f, -30.0f, 6.1f} : VECTOR3{8.0f, 0.0f, 6.0f};
            // The checks walk the cars through these links, so the last car must end the list with
            // null.
            slot.next = i + 1 < count ? &backdrop->slots[i + 1] : nullptr;
        }
        // With no cars the list is empty, not a pointer to an unused slot.
        gPlayerList = count > 0 ? &backdrop->slots[0] : nullptr;
    }

    // A frame of the renderer's size in one colour.
    std::vector<uint8_t>& Paint(uint8_t r, uint8_t g, uint8_t b) {
        // 640 x 480 x 4 = 1228800 bytes, all 255; the loop then overwrites red, green and blue and
        // leaves alpha at 255. The reference returned lets callers such as SplitFrame write single
        // bytes.
        backend->picture.assign(640u * 480u * 4u, 255);
        for (size_t i = 0; i < backend->picture.size(); i += 4) {
            backend->picture[i] = r;
            backend->picture[i + 1] = g;
            backend->picture[i + 2] = b;
        }
        return backend->picture;
    }
    void PaintPixel(int32_t row, int32_t column, uint8_t r, uint8_t g, uint8_t b) {
        // Needs a picture made by Paint and a position inside it, since nothing is checked here.
        // Row 124, column 140 is pixel 124 * 640 + 140 = 79500 and starts at byte 318000.
        uint8_t* p = backend->picture.data() + (size_t(row) * 640u + size_t(column)) * 4u;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    // `count` pixels of the rectangle, row by row.
    void PaintPixels(const PIXEL_RECT& rect, int64_t count, uint8_t r, uint8_t g, uint8_t b, int64_t skip = 0) {
        // Both bounds of the rectangle belong to it. The first `skip` pixels are passed over but
        // counted in `seen`, so a second call can continue where an earlier one stopped. A count
        // larger than the rectangle paints what there is, without an error.
        int64_t painted = 0, seen = 0;
        for (int32_t row = rect.top; row <= rect.bottom; row++)
            for (int32_t column = rect.left; column <= rect.right && painted < count; column++)
                if (seen++ >= skip) {
                    // Reached only past the skipped pixels. With skip 100 and count 400, the
                    // pixels with running numbers 100 to 499 are painted and the first hundred
                    // keep their colour.
                    PaintPixel(row, column, r, g, b);
                    painted++;
                }
    }

    // The checks of one point for a step; the error text, "" when they pass.
    std::string Run(const std::string& expectation, ScriptCheckPoint point, const std::string& title = "",
                    const std::string& action = "NONE") {
        // A fresh step for each run, so only the keyword, the action and the title given here
        // reach the check. Everything else it sees comes from globals, the services and the
        // context.
        ScriptStep step;
        step.action = action;
        step.expectation = expectation;
        // Capturing starts before the check and has to end on both paths, so the exception is held
        // as text and not passed on.
        testing::internal::CaptureStdout();
        std::string error;
        try {
            RunScriptExpectationChecks(point, SCRIPT_CHECK{context, &step, title});
        } catch (const std::exception& e) {
            // A failed check and a service that is not available both arrive as a std::exception,
            // so the tests can compare either one by its message. Other thrown types would leave
            // this function.
            error = e.what();
        }
        // Pushes what the check printed out of the stdio buffer before the capture is read.
        std::fflush(stdout);
        // Overwritten by each run, so a test has to look at the output before it runs the next
        // check.
        output = testing::internal::GetCapturedStdout();
        return error;
    }

    // Members are built in this order and destroyed in reverse: cwd needs dir's path, and it is
    // gone again before the scratch directory is.
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cwd{dir.path()};
    // Constructed before SetUp runs, so it holds the globals from before the test changed them.
    SAVED_GLOBALS saved;
    std::vector<CAR_INFO> cars;
    std::unique_ptr<BACKDROP_CARS> backdrop;
    // The tests change this after context was built and expect the checks to see it. Baseline
    // therefore assigns a new value to it and leaves the object itself in place.
    MainLoopState state;
    LaunchOptions options;
    // Declared before renderer because the renderer's initialiser sets it. Declared after it, this
    // null would overwrite the pointer just stored.
    PictureBackend* backend = nullptr;
    // The lambda runs at once. The facade takes ownership of the back-end, while the fixture keeps
    // a plain pointer for painting, taken before the move empties `b`; it is valid as long as
    // renderer lives.
    RendererFacade renderer = [this] {
        auto b = std::make_unique<PictureBackend>();
        backend = b.get();
        return CreateRendererFacade(std::move(b));
    }();
    std::unique_ptr<RenderWorldHolder> holder{RenderWorldHolder::Create()};
    // Last of the members it depends on, since it is built from state, options, renderer and
    // holder.
    FrameLoopContext context{state, options, &renderer, *holder, nullptr};
    std::string output;
};

// ---- the table of keywords ------------------------------------------------------------

using Setter = void (*)(ScriptExpectations& t);

// One way in which a keyword can fail. A keyword has several rows when its check has several
// conditions or messages, and each row runs on its own from Baseline.
struct KeywordCase {
    const char* expectation;
    ScriptCheckPoint point;
    // Runs with the fakes and again with the game's services, so a row without an owner has to set
    // the real globals too, not just gFake.
    Setter pass;            // a state in which the check passes
    Setter fail;            // applied after pass: the check fails with `message`
    const char* message;
    const char* owner;      // the stand-in that makes it unavailable; null when built
};

CAMERA sCamera;             // the camera of the view

// The table covers these four points. The checks made on a frame or on a menu title need no
// keyword and have tests of their own further down.
constexpr ScriptCheckPoint K = SCRIPT_CHECK_KEYWORDS;
constexpr ScriptCheckPoint M = SCRIPT_CHECK_AFTER_MENU_LINE;
constexpr ScriptCheckPoint E = SCRIPT_CHECK_AFTER_EXPECTED_MENU;
constexpr ScriptCheckPoint C = SCRIPT_CHECK_AFTER_CAPTURE;

// The built race behind the menus: the fake grid's cars carry no body
// models, so the passing state of the fakes fails on them.
const char* const kGridWithoutModels = "(the real car models, none in the fake grid)";
// The built race behind the menus: no race sound plays here, so the passing
// state of the fakes fails on the sound check.
const char* const kNoRaceSound = "(the real sound check, no race sound playing)";
// The built menu controller: its checks read the real, empty menu, so the
// passing state of the fakes fails with the check's own message.
const char* const kEmptyMenu = "(the real menu)";
// The same, for a check whose first test (a HUD row at the cursor) the empty
// menu fails before the one the case is about.
const char* const kEmptyMenuNoHudRow = "(the real menu without a HUD row)";
// The arena start's race regression is built: without a race it says so.
const char* const kNoRunningRace = "no running race";
// The built title screen: it is not the current screen here, so the passing
// state of the fakes fails with the check's own message.
const char* const kTitleNotCurrent = "(the real title screen, not entered)";
// The built car preview stands: no preview car stands here, so the passing
// state of the fakes fails with the check's own message.
const char* const kNoPreviewCar = "(the real stands, without a preview car)";
// Appears word for word in the expected message, so it must be the same text as the one thrown by
// RequireOnlinePlay in SAVED_GLOBALS::Restore. The other markers are only recognised by their
// address.
const char* const kOnline = "online play";
// The built podium ceremony, not running: its own values fail the podium
// checks with the first of their messages.
const char* const kNoPodium = "(the real podium, not running)";

// Both values are needed: with the race flag set but a loading countdown of 1 or 2, the check
// still says that no running race was reached.
void RaceRunning(ScriptExpectations& t) {
    t.state.raceRunning = true;
    t.state.loadingCountdown = 0;
}

// The file name has to match the one in gPlayerSettingsPath. The table shows that the value is
// read whole: "speed_units 4" passes even without a line end, "4x" fails.
void WriteSettings(ScriptExpectations& t, const char* text) { t.dir.write("kestrune.cfg", text); }

// A background race of eight CPU cars, five moving, with a camera following one of them.
void BackdropRunning(ScriptExpectations& t) {
    // Comes first because the camera target below is one of these bodies. Five of eight cars move,
    // one more than the check needs.
    t.PutBackdropCars(8, 5);
    gBackgroundRaceActive = 1;
    gCountdownMs = 0;
    gSession.levelIndex = 13;
    // Following a car, away from the frontend camera's places.
    sCamera = CAMERA{};
    sCamera.target = &t.backdrop->bodies[0];
    sCamera.pos = {12.0f, -300.0f, 45.0f};
    gCurrentCamera = &sCamera;
    // Well inside the limit of 1000, and easy to recognise in the printed camera line.
    gFake.cutGap = 640.0f;
}

// The custom-only folder: no stock car installed, the one custom car (49) fills the grid.
void CustomOnlyBackdrop(ScriptExpectations& t) {
    // Starts from the ordinary backdrop and then replaces its grid with eight moving cars, all of
    // them car 49. The installed flags follow, since the check fails if a stock car such as 48 is
    // installed or if the grid holds a car that is not.
    BackdropRunning(t);
    t.PutBackdropCars(8, 8, 49);
    gCarInstalled.assign(50, 0);
    gCarInstalled[49] = 1;
}

void OnlineLobbyBackdrop(ScriptExpectations& t) {
    // The lobby is a session without a launched race: setting gInOnlineRace on top of this makes
    // the check fail.
    BackdropRunning(t);
    gOnlineSessionActive = true;
}

void Startup(ScriptExpectations& t, int32_t phase, int32_t slide, int fade) {
    // In the table, phase 1 goes with the slides, 2 with the 3D intro fading in, 3 with the intro
    // fading out and 0 with Press Start.
    t.state.startupPhase = phase;
    t.state.slideIndex = slide;
    gScreenFadeMode = fade;
}

void SetName(const char* name) {
    // The field is cleared first so that a short name ends in zeros. The copy stops at the field's
    // size, so a name that fills it has no terminator, a case the checks have to read correctly.
    std::memset(gLocalPlayers[0].name, 0, sizeof gLocalPlayers[0].name);
    std::memcpy(gLocalPlayers[0].name, name, std::min(std::strlen(name), sizeof gLocalPlayers[0].name));
}

void ReversedFolder(ScriptExpectations& t, const char* folder) {
    // The scratch directory is also the current directory, so a relative path such as
    // levels/track_12/reversed is found there.
    std::filesystem::create_directories(t.dir.path() / "levels" / folder / "reversed");
}

// Twelve is "Foundry Gate", a stock race track; the cheat unlocks its mirrored reverse.
void MirroredReverseOfTwelve(ScriptExpectations& t) {
    // The folder and the flag bits belong together: the reverse has to exist on disk as well as be
    // unlocked. Clearing bit 0x10 alone is enough to fail cheat-soplune.
    ReversedFolder(t, "track_12");
    gLevelTable[12].flags |= 0x12;
}

// The rectangle of the loading logo's key, every pixel with blue 20.
void LoadingKeyClear(ScriptExpectations& t) {
    // The key is 6 rows of 8 columns, 48 pixels, and every one must have a blue of at least 20.
    // The rows that use this lower a single pixel to 19, in the first or the last corner.
    t.Paint(0, 0, 0);
    t.PaintPixels(kLoadingLogoKeyRect, 48, 0, 0, 20);
}

// The top half of the frame faded to black but for `top` pixels, the bottom half lit in `bottom` pixels.
void SplitFrame(ScriptExpectations& t, size_t top, size_t bottom) {
    // Half a frame is 640 x 240 = 153600 pixels. The check allows at most 3200 lit pixels in the
    // faded half and wants at least 140800 in the other, so the table tries 3200 against 3201 and
    // 140800 against 140799.
    std::vector<uint8_t>& p = t.Paint(0, 0, 0);
    const size_t half = 640u * 240u;
    // One half is lit through red and the other through green; SplitFrameSwapped uses red and
    // blue. A counter that looked at a single channel would miss some of them.
    for (size_t i = 0; i < top; i++) p[i * 4] = 9;
    for (size_t i = 0; i < bottom; i++) p[(half + i) * 4 + 1] = 9;
}
void SplitFrameSwapped(ScriptExpectations& t, size_t top, size_t bottom) {
    // The mirror image for the second player: here `top` is the lit half and `bottom` the faded
    // one, though the parameter order stays the same.
    std::vector<uint8_t>& p = t.Paint(0, 0, 0);
    const size_t half = 640u * 240u;
    for (size_t i = 0; i < bottom; i++) p[(half + i) * 4] = 9;
    for (size_t i = 0; i < top; i++) p[i * 4 + 2] = 9;
}

// For rows where Baseline itself is the passing state.
void Nothing(ScriptExpectations&) {}

// The standings list on or off, for the fake owner and for the race HUD.
void StandingsList(bool on) {
    // The table row runs once with the fake service, which reads gFake, and once with the game's,
    // which reads the global. Setting one of them would leave the other run in the wrong state.
    gFake.standings = on;
    gStandingsListOn = on ? 1 : 0;
}

// The race HUD on a light sky: `lap`, `times`, `place` and `bars` pixels of
// each part's area in its colour, where the 4:3 layout at scale 100 puts it.
void HudFrame(ScriptExpectations& t, int64_t lap, int64_t times, int64_t place, int64_t bars,
              const HUD_PLACEMENT& at = HUD_PLACEMENT{1.0f, 0.0f, 0.0f, 1.0f}) {
    // The sky colour counts for none of the four parts: a frame of sky alone fails at the lap
    // counter, the first part looked at.
    t.Paint(0x9A, 0xC4, 0xE8);
    // HudAreaRect turns an area of the layout into pixels of a 640 x 480 frame. `at` holds scale,
    // x offset, y offset and aspect, in that order; the default is the unscaled layout without
    // offsets.
    t.PaintPixels(HudAreaRect(kHudLapArea, at, 640, 480), lap, 0x10, 0xEB, 0xEB);
    t.PaintPixels(HudAreaRect(kHudTimesArea, at, 640, 480), times, 0x10, 0xEB, 0xEB);
    t.PaintPixels(HudAreaRect(kHudPlaceArea, at, 640, 480), place, 0xEB, 0xEB, 0xEB);
    t.PaintPixels(HudAreaRect(kHudBarsArea, at, 640, 480), bars, 0x30, 0xC0, 0x30);
}
// Each part gets exactly its minimum: 80, 500, 160 and 300 pixels. One pixel less in a part is
// therefore enough to fail, and the rows below take one away.
void HudDrawn(ScriptExpectations& t) { HudFrame(t, kHudLapMin, kHudTimesMin, kHudPlaceMin, kHudBarsMin); }

// The race behind the finish-digit test frame, with `white` pixels of every
// big digit's box white (row by row from its top-left); digit `other`, when
// 0..9, gets `otherWhite` instead.
void FinishDigitFrame(ScriptExpectations& t, int64_t white, int32_t other = -1, int64_t otherWhite = 0) {
    t.Paint(0x9A, 0xC4, 0xE8);   // a light sky, not white
    // The colour 0xE0, 0xFF, 0xE0 is the darkest used as white. The box may not be too full
    // either: nine tenths of 12168 is 10951.2, so 10951 white pixels pass and 10952 are reported
    // as a box without padding.
    for (int32_t digit = 0; digit < 10; digit++)
        t.PaintPixels(FinishDigitBox(digit, 640, 480), digit == other ? otherWhite : white, 0xE0, 0xFF, 0xE0);
}
// A box is 78 x 156 = 12168 pixels: a quarter is 3042, a tenth 1216.8.
void FinishDigitsDrawn(ScriptExpectations& t) { FinishDigitFrame(t, 3042); }

// A failing setter changes as little as it can, often a single pixel or one step past a limit, so
// the row also fixes where the limit lies. The last column says what to expect from the game's own
// services: null means that the passing state passes there too. A new kind of marker also needs a
// branch in the test that walks this table.
const KeywordCase kCases[] = {
    // Before the step counts as checked.
    {"options-saved-scaled-kph", K, [](ScriptExpectations& t) { WriteSettings(t, "name \"Player\"\nspeed_units 4\nhud_scale 100\n"); },
     [](ScriptExpectations& t) { WriteSettings(t, "name \"Player\"\nspeed_units 3\nhud_scale 4\n"); },
     "Options exit did not save Scaled KPH", nullptr},
    {"options-saved-scaled-kph", K, [](ScriptExpectations& t) { WriteSettings(t, "speed_units 4"); },
     [](ScriptExpectations& t) { WriteSettings(t, "speed_units 4x\n"); }, "Options exit did not save Scaled KPH", nullptr},
    {"race-camera", K, RaceRunning, [](ScriptExpectations& t) { t.state.loadingCountdown = 2; },
     "Compatibility test did not reach a running race", nullptr},
    {"glimvale-driving", K, RaceRunning, [](ScriptExpectations& t) { t.state.raceRunning = false; },
     "Compatibility test did not reach a running race", nullptr},
    {"race-bruiser-loaded", K, RaceRunning, [](ScriptExpectations& t) { t.state.loadingCountdown = 1; },
     "Compatibility test did not reach a running race", nullptr},
    {"race-bruiser-driving", K, RaceRunning, [](ScriptExpectations& t) { t.state.raceRunning = false; },
     "Compatibility test did not reach a running race", nullptr},
    {"content-custom-only", K, [](ScriptExpectations&) { gFake.menuRows = 1; },
     [](ScriptExpectations&) { gFake.menuRows = 2; }, "Custom-only cup menu contains missing stock cups", kEmptyMenu},
    {"content-single-modes", K, [](ScriptExpectations&) { gFake.menuRows = 3; },
     [](ScriptExpectations&) { gFake.menuRows = 4; }, "Single-player menu contains unavailable modes", kEmptyMenu},
    {"content-split-modes", K, [](ScriptExpectations&) { gFake.menuRows = 1; },
     [](ScriptExpectations&) { gFake.menuRows = 0; }, "Split-screen menu contains unavailable modes", kEmptyMenu},
    {"name-wheel-pad", K,
     [](ScriptExpectations&) {
         // Family 1 is set next to the fake's answer because this row has no owner: it must pass
         // with the game's services as well, and those do not read gFake. The keyboard row after
         // it keeps family 0 and fails as soon as text entry is on.
         gFrontendLevelName = "track_24";
         gDetectedPromptFamily = 1;
         gFake.textEntry = true;
     },
     [](ScriptExpectations&) { gFrontendLevelName = "frontend"; },
     "Name entry did not select the expected wheel/keyboard UI", nullptr},
    {"name-wheel-keyboard", K, [](ScriptExpectations&) { gFrontendLevelName = "track_24"; },
     [](ScriptExpectations&) { gFake.textEntry = true; }, "Name entry did not select the expected wheel/keyboard UI",
     nullptr},
    {"remembered-car-preview-1", K,
     [](ScriptExpectations&) {
         // Car 1 matches the number at the end of the keyword; selecting car 2 fails, although the
         // fake still reports a remembered car.
         gSelectedCar = 1;
         gFake.remembered = true;
     },
     [](ScriptExpectations&) { gSelectedCar = 2; }, "Remembered car missing from frontend display", kNoPreviewCar},
    {"platform-car-preview-turning", K, [](ScriptExpectations&) { gFake.onPlatform = true; },
     [](ScriptExpectations&) { gFake.onPlatform = false; }, "Selection preview is not following its moving platform",
     kNoPreviewCar},
    {"stationary-car-preview-landed", K, [](ScriptExpectations&) { gFake.matchesPlatform = true; },
     [](ScriptExpectations&) { gFake.matchesPlatform = false; }, "Selection preview is still moving after landing",
     kNoPreviewCar},
    {"hud-values-120-35", K,
     [](ScriptExpectations&) {
         // The keyword carries the expected values, scale 120 and centre 35. This row leaves them
         // right and takes away the selected HUD row, which the check tests first.
         gFake.hudRow = true;
         gPlayerSettings.hud_scale = 120;
         gPlayerSettings.center_hud = 35;
     },
     [](ScriptExpectations&) { gFake.hudRow = false; }, "HUD settings preview is not active on the selected row",
     kEmptyMenu},
    {"hud-values-120-35", K,
     [](ScriptExpectations&) {
         // The same passing state, but now the centre moves to 36. With the game's empty menu the
         // check stops earlier, at the HUD row, so this row has a marker of its own.
         gFake.hudRow = true;
         gPlayerSettings.hud_scale = 120;
         gPlayerSettings.center_hud = 35;
     },
     [](ScriptExpectations&) { gPlayerSettings.center_hud = 36; }, "HUD settings step or limit failed",
     kEmptyMenuNoHudRow},
    {"any-screenshot", K, Nothing, [](ScriptExpectations&) { gUiTransform[2] = 3.0f; },
     "HUD transform leaked outside HUD drawing", nullptr},
    {"standings-on", K, [](ScriptExpectations&) { StandingsList(true); },
     [](ScriptExpectations&) { StandingsList(false); }, "Race standings should be enabled", nullptr},
    {"standings-off-after-toggle", K, Nothing, [](ScriptExpectations&) { StandingsList(true); },
     "Race standings should be disabled", nullptr},
    {"ombrix-auto-settings", K,
     [](ScriptExpectations&) {
         // Both are needed: the level answer and a settings menu of 11 rows.
         gFake.level20 = true;
         gFake.menuRows = 11;
     },
     [](ScriptExpectations&) { gFake.level20 = false; }, "Automatic Ombrix mode or settings menu mismatch",
     kEmptyMenu},
    {"single-settings-same", K, [](ScriptExpectations&) { gFake.menuRows = 6; },
     [](ScriptExpectations&) { gFake.menuRows = 7; }, "Single race settings visibility failed", kEmptyMenu},
    {"single-settings-category", K, [](ScriptExpectations&) { gFake.menuRows = 7; },
     [](ScriptExpectations&) { gFake.menuRows = 6; }, "Single race settings visibility failed", kEmptyMenu},
    {"single-settings-race", K,
     [](ScriptExpectations& t) {
         // The check compares what the menu chose with what the session uses, so both sides get
         // the same numbers. Changing only the session's laps to 5 means that the choice was not
         // applied.
         RaceRunning(t);
         gMenuRaceOptions.laps = gSession.laps = 3;
         gMenuRaceOptions.pickups = gSession.pickups = 1;
     },
     [](ScriptExpectations&) { gSession.laps = 5; }, "Single race settings were not applied", nullptr},
    {"intro-disabled-start", K, [](ScriptExpectations&) { gFake.splash = true; },
     [](ScriptExpectations& t) { t.state.startupPhase = 1; }, "Disabled intro did not open Press Start directly",
     kTitleNotCurrent},
    {"intro-option-off", K, [](ScriptExpectations&) { gPlayerSettings.startup_intro = 0; },
     [](ScriptExpectations&) { gPlayerSettings.startup_intro = 1; }, "Startup intro toggle failed", nullptr},
    {"intro-option-on", K, [](ScriptExpectations&) { gPlayerSettings.startup_intro = 1; },
     [](ScriptExpectations&) { gPlayerSettings.startup_intro = 0; }, "Startup intro toggle failed", nullptr},
    {"yaw-setting-on", K,
     [](ScriptExpectations&) {
         // The check needs the row selected and the setting at the value named by the keyword.
         // This row breaks the setting; the next one breaks the selection.
         gFake.steeringRow = true;
         gPlayerSettings.yaw_feedback_steering = 1;
     },
     [](ScriptExpectations&) { gPlayerSettings.yaw_feedback_steering = 0; },
     "Yaw steering option selection/toggle failed", kEmptyMenu},
    {"yaw-setting-off", K,
     [](ScriptExpectations&) {
         gFake.steeringRow = true;
         gPlayerSettings.yaw_feedback_steering = 0;
     },
     [](ScriptExpectations&) { gFake.steeringRow = false; }, "Yaw steering option selection/toggle failed", kEmptyMenu},
    // The real, empty menu has no steering row selected: the check passes.
    {"yaw-setting-hidden", K, Nothing, [](ScriptExpectations&) { gFake.steeringRow = true; },
     "Yaw description selection did not leave its row", nullptr},
    {"frontend-hood-autumn", K, [](ScriptExpectations&) { gFrontendLevelName = "track_24"; },
     [](ScriptExpectations&) { gSession.levelIndex = 2; }, "Selected frontend not restored", nullptr},
    {"frontend-custom-return", K, [](ScriptExpectations&) { gFrontendLevelName = "track_24"; },
     [](ScriptExpectations&) { gFrontendLevelName = "track_25"; }, "Selected frontend not restored", nullptr},
    {"frontend-hood-spring", K, [](ScriptExpectations&) { gFrontendLevelName = "track_25"; },
     [](ScriptExpectations&) { gFrontendLevelName = "frontend"; }, "Spring frontend selection failed", nullptr},
    {"frontend-cancel", K, [](ScriptExpectations&) { gFrontendLevelName = "track_25"; },
     [](ScriptExpectations&) { gFrontendLevelName = "track_24"; }, "Spring frontend selection failed", nullptr},
    {"backdrop-online-begin", K, OnlineLobbyBackdrop, [](ScriptExpectations&) { gInOnlineRace = true; },
     "Online backdrop test did not reach the lobby", kOnline},
    {"backdrop-race-custom-grid", K, CustomOnlyBackdrop, [](ScriptExpectations&) { gCarInstalled[48] = 1; },
     "Stock car leaked into custom-only fixture", kGridWithoutModels},
    {"backdrop-race-custom-grid", K, CustomOnlyBackdrop, [](ScriptExpectations&) { gFake.bodyModelsLoaded = false; },
     "Background selected an absent or invisible car", kGridWithoutModels},
    {"backdrop-race-custom-grid", K, CustomOnlyBackdrop,
     [](ScriptExpectations& t) { t.backdrop->slots[3].car.carInfoIndex = 12; },
     "Background selected an absent or invisible car", kGridWithoutModels},
    {"backdrop-race-custom-grid", K, CustomOnlyBackdrop,
     [](ScriptExpectations& t) { t.backdrop->slots[6].next = nullptr; },
     "Single custom car did not fill the background grid", kGridWithoutModels},
    {"backdrop-race", K, BackdropRunning, [](ScriptExpectations& t) { t.PutBackdropCars(8, 3); },
     "Background race is not running behind the menus", kNoRaceSound},
    {"backdrop-race", K, BackdropRunning, [](ScriptExpectations&) { gCountdownMs = 16; },
     "Background race is not running behind the menus", kNoRaceSound},
    {"backdrop-race", K, BackdropRunning, [](ScriptExpectations&) { gFake.cameraPosition = gFake.frontendEntry4; },
     "Menu moved the background race camera", kNoRaceSound},
    {"backdrop-race", K, BackdropRunning, [](ScriptExpectations&) { gFake.cameraTarget = false; },
     "Menu moved the background race camera", kNoRaceSound},
    {"backdrop-race", K, BackdropRunning, [](ScriptExpectations&) { gFake.cutGap = 1000.5f; },
     "Background race camera glides after a cut", kNoRaceSound},
    {"backdrop-race-custom", K,
     [](ScriptExpectations& t) {
         // The spelling differs in case on purpose: the last part of the loaded path, marlowisk,
         // has to match MarloWisk. The failing name, velmorin, is also an existing custom level,
         // so the row fails on the comparison and not on an unknown name.
         BackdropRunning(t);
         std::snprintf(gRaceSetup.levelFolder, sizeof gRaceSetup.levelFolder, "D:\\levels\\marlowisk");
         gBackdropTrackName = "MarloWisk";
     },
     [](ScriptExpectations&) { gBackdropTrackName = "velmorin"; }, "Chosen custom background track was not loaded",
     kNoRaceSound},
    {"frontend-menu-one-row", K, [](ScriptExpectations&) { gFake.menuRows = 1; },
     [](ScriptExpectations&) { gFake.measuredWidth = 201; }, "Frontend menu box does not match its rows", kEmptyMenu},
    {"frontend-menu-two-rows", K, [](ScriptExpectations&) { gFake.menuRows = 2; },
     [](ScriptExpectations&) { gFake.menuRows = 1; }, "Frontend menu box does not match its rows", kEmptyMenu},
    {"backdrop-frontend", K, [](ScriptExpectations&) { gCurrentCamera = &sCamera; },
     [](ScriptExpectations&) { gBackgroundRaceActive = 1; }, "Frontend scene not restored from background race",
     nullptr},
    {"frontend-restored", K, Nothing, [](ScriptExpectations&) { gFrontendLevelName = "track_24"; },
     "Base frontend selection failed", nullptr},
    {"stunt-select-base", K, [](ScriptExpectations&) { gMenuRaceOptions.track = 15; },
     [](ScriptExpectations&) { gMenuRaceOptions.track = kVorrowStunt; }, "Base arena not selectable", nullptr},
    {"stunt-select-vorrow", K, [](ScriptExpectations&) { gMenuRaceOptions.track = kVorrowStunt; },
     [](ScriptExpectations&) { gMenuRaceOptions.track = 15; }, "Vorrow arena not selectable", nullptr},
    {"stunt-summary-vorrow", K, [](ScriptExpectations&) { gMenuRaceOptions.track = kVorrowStunt; },
     [](ScriptExpectations&) { gMenuRaceOptions.track = 300; }, "Vorrow arena not selectable", nullptr},
    {"stunt-vorrow-start", K, [](ScriptExpectations&) { gSession.levelIndex = kVorrowStunt; },
     [](ScriptExpectations&) { gSession.levelIndex = 15; }, "Arena selection was overridden", kNoRunningRace},

    // After the MENU line.
    {"online-invalid-ip", M, [](ScriptExpectations&) { gFake.status = "Enter a valid IP address or hostname without a port"; },
     [](ScriptExpectations&) { gOnlineSessionActive = true; }, "Join accepted an explicit port", kOnline},
    {"online-connecting-ip", M, [](ScriptExpectations&) { gOnlineSessionActive = true; },
     [](ScriptExpectations&) { gOnlineSessionActive = false; }, "Bare IP did not start connecting", kOnline},
    {"online-battle-config", M,
     [](ScriptExpectations&) {
         // Track 16 is accepted in this mode and 15 is not.
         gOnlineMode = 1;
         gMenuRaceOptions.track = 16;
     },
     [](ScriptExpectations&) { gMenuRaceOptions.track = 15; }, "Battle track filter failed", kOnline},
    {"online-battle-running", M,
     [](ScriptExpectations&) {
         // A launched race is not enough, since the session must also be in the battle game mode;
         // plain multiplayer fails.
         gInOnlineRace = true;
         gSession.gameMode = GAME_MODE_BATTLE_TAG;
     },
     [](ScriptExpectations&) { gSession.gameMode = GAME_MODE_MULTIPLAYER; }, "Battle mode did not start", kOnline},
    {"online-configured-lobby", M, [](ScriptExpectations&) { gOnlineSessionActive = true; },
     [](ScriptExpectations&) { gFake.playerLimit = 4; }, "Room configuration did not survive track selection", kOnline},
    {"online-configured-lobby", M, [](ScriptExpectations&) { gOnlineSessionActive = true; },
     [](ScriptExpectations&) { gOnlineMode = 1; }, "Room configuration did not survive track selection", kOnline},
    {"online-solo-running", M,
     [](ScriptExpectations&) {
         // The roster stays at Baseline's 1. A second player makes the same running race fail,
         // because the check is about a race driven alone.
         gInOnlineRace = true;
         gFake.onlineRaceRunning = true;
     },
     [](ScriptExpectations&) { gFake.roster = 2; }, "Solo online race did not start", kOnline},
    {"online-solo-waiting", M, [](ScriptExpectations&) { gOnlineSessionActive = true; },
     [](ScriptExpectations&) { gInOnlineRace = true; }, "Pause menu did not return to connected waiting room",
     kOnline},
    {"online-pause", M,
     [](ScriptExpectations&) {
         // Four rows, with the kind checked at row 2, the only row for which the fake gives a kind
         // other than 0.
         gFake.menuRows = 4;
         gFake.optionsRowKind = 3;
     },
     [](ScriptExpectations&) { gFake.optionsRowKind = 5; }, "Online pause menu is missing actions or Options", kOnline},
    {"online-lobby-connected", M,
     [](ScriptExpectations&) {
         // Being connected is not enough: the player must still be the host after moving through
         // the lobby.
         gOnlineSessionActive = true;
         gOnlineIsHost = true;
     },
     [](ScriptExpectations&) { gOnlineIsHost = false; }, "Lobby navigation disconnected the room", kOnline},
    {"online-disconnected", M, Nothing, [](ScriptExpectations&) { gOnlineSessionActive = true; },
     "Confirmed leave kept the room connected", kOnline},

    // After the expected title.
    {"slide-first-in", E, [](ScriptExpectations& t) { Startup(t, 1, 0, SCREEN_FADE_IN); },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_OUT; }, "First slide did not fade in", nullptr},
    {"slide-first-out", E, [](ScriptExpectations& t) { Startup(t, 1, 0, SCREEN_FADE_OUT); },
     [](ScriptExpectations& t) { t.state.slideIndex = 1; }, "First slide did not fade out", nullptr},
    {"slide-second-in", E, [](ScriptExpectations& t) { Startup(t, 1, 1, SCREEN_FADE_IN); },
     [](ScriptExpectations& t) { t.state.slideIndex = 2; }, "Enter did not advance exactly one slide", nullptr},
    {"slide-held", E, [](ScriptExpectations& t) { Startup(t, 1, 1, SCREEN_FADE_IN_DONE); },
     [](ScriptExpectations& t) { t.state.slideFading = true; }, "Held Enter skipped the next slide", nullptr},
    {"slide-second-out", E, [](ScriptExpectations& t) { Startup(t, 1, 1, SCREEN_FADE_OUT); },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_BLACK; }, "Second slide did not fade out", nullptr},
    {"slide-intro-in", E, [](ScriptExpectations& t) { Startup(t, 2, 2, SCREEN_FADE_IN); },
     [](ScriptExpectations& t) { t.state.startupPhase = 3; }, "Second Enter did not fade into the 3D intro", nullptr},
    {"startup-fade-out", E, [](ScriptExpectations& t) { Startup(t, 3, 2, SCREEN_FADE_OUT); },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_BLACK; }, "Intro did not fade out", nullptr},
    {"startup-fade-black", E, [](ScriptExpectations& t) { t.Paint(0, 0, 0); },
     [](ScriptExpectations& t) { t.PaintPixel(479, 639, 0, 0, 1); }, "Intro switched before reaching black", nullptr},
    {"startup-fade-in", E, [](ScriptExpectations& t) { Startup(t, 0, 2, SCREEN_FADE_IN); },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_IN_DONE; }, "Press Start did not fade in", nullptr},
    {"startup-trail-early", E,
     [](ScriptExpectations& t) {
         // The frame sits on both limits: at least 100 red pixels and at most 400 white ones. The
         // reds fill the first hundred pixels, and the skip of 100 keeps the whites from painting
         // over them.
         t.Paint(0, 0, 0);
         t.PaintPixels(kTrailGlowRect, 100, 181, 120, 120);     // R > 1.5 G and B just so
         t.PaintPixels(kTrailGlowRect, 400, 221, 221, 221, 100);
     },
     [](ScriptExpectations& t) { t.PaintPixel(150, 200, 181, 121, 0); },  // one red short: 1.5 x 121 > 181
     "Intro spark atlas did not produce the compact red/white glow", nullptr},
    {"startup-trail-early", E,
     [](ScriptExpectations& t) {
         // The same picture as in the row above, this time broken from the other side: one white
         // pixel more gives 401.
         t.Paint(0, 0, 0);
         t.PaintPixels(kTrailGlowRect, 100, 181, 120, 120);
         t.PaintPixels(kTrailGlowRect, 400, 221, 221, 221, 100);
     },
     [](ScriptExpectations& t) { t.PaintPixel(239, 449, 255, 255, 255); },  // the 401st white, in the last corner
     "Intro spark atlas did not produce the compact red/white glow", nullptr},
    {"startup-driveby", E,
     [](ScriptExpectations& t) {
         // Exactly the 6000 lit pixels needed. A colour of 20, 20, 6 counts as lit and 20, 20, 5
         // does not, so dimming one of them by a single step leaves 5999.
         t.Paint(0, 0, 0);
         t.PaintPixels(kDrivebyRect, 6000, 20, 20, 6);
     },
     [](ScriptExpectations& t) { t.PaintPixel(370, 220, 20, 20, 5); }, "Intro floor did not receive the original runtime lights",
     nullptr},
    {"startup-press-start", E, [](ScriptExpectations&) { gFake.splash = true; },
     [](ScriptExpectations&) { gFake.splash = false; }, "Startup did not reach Press Start", kTitleNotCurrent},
    {"custom-track-selected", E, [](ScriptExpectations&) { gMenuRaceOptions.track = kMarlowisk; },
     [](ScriptExpectations&) { gMenuRaceOptions.track = kVelmorin; }, "Custom track not selected through original menu",
     nullptr},
    {"menu-name-edited", E, [](ScriptExpectations&) { SetName("PlayeAa0"); },
     [](ScriptExpectations&) { SetName("PlayeAa0PlayeAa0"); }, "Namewheel edit produced the wrong name", nullptr},
    {"cheat-soplune", E, MirroredReverseOfTwelve, [](ScriptExpectations&) { gLevelTable[12].flags &= ~0x10u; },
     "Name entry did not activate SOPLUNE", nullptr},
    {"cheat-bramwick", E,
     [](ScriptExpectations& t) {
         // One car that cannot be selected, the last of the fifty, is enough to fail, so the check
         // has to go through to the end of the table.
         for (CAR_INFO& car : t.cars) car.selectable = 1;
     },
     [](ScriptExpectations& t) { t.cars[49].selectable = 0; }, "Name entry did not activate BRAMWICK", nullptr},
    {"cheat-track-variants", E,
     [](ScriptExpectations& t) {
         // Unlocking is not enough here: the track must be chosen and both variants switched on.
         // Turning mirror off again fails while the track stays unlocked.
         MirroredReverseOfTwelve(t);
         gMenuRaceOptions.track = 12;
         gMenuRaceOptions.mirror = gMenuRaceOptions.reverse = 1;
     },
     [](ScriptExpectations&) { gMenuRaceOptions.mirror = 0; }, "Unlocked track variants cannot be selected", nullptr},
    {"menu-game-changed", E, [](ScriptExpectations&) { gPlayerSettings.speed_units = 1; },
     [](ScriptExpectations&) { gPlayerSettings.speed_units = 4; }, "Game settings did not change", nullptr},
    {"menu-audio-changed", E,
     [](ScriptExpectations& t) {
         // Both volumes have to differ from the saved 100. Putting only the effects volume back to
         // 100 fails, although the music volume is still changed.
         t.state.savedMusicVolume = t.state.savedSfxVolume = 100;
         gPlayerSettings.music_volume = 90;
         gPlayerSettings.sfx_volume = 80;
     },
     [](ScriptExpectations&) { gPlayerSettings.sfx_volume = 100; }, "Audio settings did not change", nullptr},
    {"menu-audio-changed", E,
     [](ScriptExpectations& t) {
         // The volumes stay changed here; the check fails because the music itself is switched
         // off.
         t.state.savedMusicVolume = t.state.savedSfxVolume = 100;
         gPlayerSettings.music_volume = 90;
         gPlayerSettings.sfx_volume = 80;
     },
     [](ScriptExpectations&) { gPlayerSettings.music_enabled = 0; }, "Audio settings did not change", nullptr},
    {"cup-podium", E,
     [](ScriptExpectations&) {
         // A won cup has to be saved as well: the podium is pending and the cup won in the failing
         // state too, but its levels are not marked as completed.
         gPodiumPending = true;
         gFake.cupWon = gFake.cupLevelsCompleted = true;
     },
     [](ScriptExpectations&) { gFake.cupLevelsCompleted = false; },
     "Cup did not reach the original podium and save completion", kNoPodium},
    {"cup-loser-podium", E,
     [](ScriptExpectations&) {
         // Place 4 belongs to the loss sequence; place 3 does not.
         gPodiumPending = true;
         gFake.cupPlace = 4;
     },
     [](ScriptExpectations&) { gFake.cupPlace = 3; }, "Cup game over did not reach the original loss sequence", kNoPodium},
    {"cup-podium-cars", E,
     [](ScriptExpectations&) {
         // A single animated car is enough to pass; none fails.
         gPodiumPending = true;
         gFake.animatedCars = 1;
     },
     [](ScriptExpectations&) { gFake.animatedCars = 0; }, "Podium cars were not animated", kNoPodium},
    {"cup-podium-cars", E,
     [](ScriptExpectations&) {
         // All the values are good, so the failure can only come from the error thrown by the
         // podium test.
         gPodiumPending = true;
         gFake.animatedCars = 4;
     },
     [](ScriptExpectations&) { gFake.podiumTestError = "Podium camera left its track"; }, "Podium camera left its track",
     kNoPodium},
    {"cup-completed", E, Nothing, [](ScriptExpectations& t) { t.state.raceRunning = true; },
     "Podium did not return to frontend", nullptr},
    {"fade-frontend-half", E, [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_OUT; },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_BLACK; }, "Frontend did not fade before loading", nullptr},
    {"fade-frontend-black", E, [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_OUT; },
     [](ScriptExpectations& t) { t.state.raceRunning = true; }, "Frontend switched before reaching black", nullptr},
    {"fade-from-menu-race", E,
     [](ScriptExpectations& t) {
         // RaceRunning is part of the state because the fade has to happen in the race that was
         // loaded, not in the frontend.
         RaceRunning(t);
         gScreenFadeMode = SCREEN_FADE_IN;
     },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_IN_DONE; }, "Race did not fade in after menu transition",
     nullptr},
    {"fade-reset-black", E, [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_DARKEN; },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_OUT; }, "Reposition did not fade out", nullptr},
    {"fade-reset-return", E, [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_IN; },
     [](ScriptExpectations&) { gScreenFadeMode = SCREEN_FADE_DARKEN; }, "Reposition did not fade in", nullptr},

    // After the screenshot.
    {"split-reset-first", C, [](ScriptExpectations& t) { SplitFrame(t, 3200, 140800); },
     [](ScriptExpectations& t) { SplitFrame(t, 3201, 140800); }, "Reset fade did not isolate its player's viewport",
     nullptr},
    {"split-reset-first", C, [](ScriptExpectations& t) { SplitFrame(t, 0, 153600); },
     [](ScriptExpectations& t) { SplitFrame(t, 0, 140799); }, "Reset fade did not isolate its player's viewport",
     nullptr},
    {"split-reset-second", C, [](ScriptExpectations& t) { SplitFrameSwapped(t, 140800, 3200); },
     [](ScriptExpectations& t) { SplitFrameSwapped(t, 140800, 3201); }, "Reset fade did not isolate its player's viewport",
     nullptr},
    {"split-reset-second", C, [](ScriptExpectations& t) { SplitFrameSwapped(t, 140800, 3200); },
     [](ScriptExpectations& t) { SplitFrameSwapped(t, 140799, 3200); }, "Reset fade did not isolate its player's viewport",
     nullptr},
    {"fade-loading", C, LoadingKeyClear, [](ScriptExpectations& t) { t.PaintPixel(124, 140, 0, 0, 19); },
     "Loading logo black key obscured background", nullptr},
    {"fade-loading-second", C, LoadingKeyClear, [](ScriptExpectations& t) { t.PaintPixel(129, 147, 255, 255, 19); },
     "Loading logo black key obscured background", nullptr},
    // Without the test frame only the race is there.
    {"finish-digits", C, FinishDigitsDrawn, [](ScriptExpectations& t) { t.Paint(0x9A, 0xC4, 0xE8); },
     "Finish digit 0 was not drawn in its box", nullptr},
    {"finish-digits", C, FinishDigitsDrawn, [](ScriptExpectations& t) { FinishDigitFrame(t, 3042, 9, 3041); },
     "Finish digit 9 was not drawn in its box", nullptr},
    {"finish-digits", C, [](ScriptExpectations& t) { FinishDigitFrame(t, 10951); },
     [](ScriptExpectations& t) { FinishDigitFrame(t, 10951, 4, 10952); },
     "Finish digit 4 fills its box without transparent padding", nullptr},
    // Without the HUD only the race is there; each part of the HUD counts.
    {"hud-drawn", C, HudDrawn, [](ScriptExpectations& t) { t.Paint(0x9A, 0xC4, 0xE8); },
     "Race HUD not drawn: lap counter", nullptr},
    {"hud-drawn", C, HudDrawn,
     [](ScriptExpectations& t) { HudFrame(t, kHudLapMin, kHudTimesMin - 1, kHudPlaceMin, kHudBarsMin); },
     "Race HUD not drawn: time column", nullptr},
    {"hud-drawn", C, HudDrawn,
     [](ScriptExpectations& t) { HudFrame(t, kHudLapMin, kHudTimesMin, kHudPlaceMin - 1, kHudBarsMin); },
     "Race HUD not drawn: place", nullptr},
    {"hud-wide", C, HudDrawn,
     [](ScriptExpectations& t) { HudFrame(t, kHudLapMin, kHudTimesMin, kHudPlaceMin, kHudBarsMin - 1); },
     "Race HUD not drawn: speed bars", nullptr},
    // Almost white is not white.
    {"finish-digits", C, FinishDigitsDrawn,
     [](ScriptExpectations& t) {
         // The painted pixel is the first of the 3042 white ones in the box of digit 7. Its red of
         // 0xDF is one below the limit, so 3041 remain.
         FinishDigitFrame(t, 3042);
         t.PaintPixel(FinishDigitBox(7, 640, 480).top, FinishDigitBox(7, 640, 480).left, 0xDF, 0xFF, 0xFF);
     },
     "Finish digit 7 was not drawn in its box", nullptr},
};

std::string NotAvailable(const std::string& expectation, const char* owner) {
    // The full message for a check whose service is not in the build, put together here so that
    // the tests compare the keyword, the owner and the wording at once.
    return "Script check '" + expectation + "' needs " + owner + ", which is not available in this build";
}

TEST_F(ScriptExpectations, EveryKeywordPassesFailsAndWaitsForItsOwner) {
    // Three runs for a row: the passing state and the failing state with the fakes, then the
    // passing state again with the game's services.
    for (const KeywordCase& c : kCases) {
        SCOPED_TRACE(c.expectation);
        SCOPED_TRACE(c.message);
        Baseline();
        // After Baseline, which has just put the game's services back.
        gScriptCheckServices = kFakeServices;
        c.pass(*this);
        EXPECT_EQ(Run(c.expectation, c.point), "");
        // Applied on top of the passing state without a reset, so the message is caused by this
        // change alone.
        c.fail(*this);
        EXPECT_EQ(Run(c.expectation, c.point), c.message);
        // With the game's own owners: a stand-in never lets the passing state through.
        Baseline();
        // The setter still fills gFake, but nothing reads it now. Only what it wrote to the real
        // globals counts.
        c.pass(*this);
        // The markers are compared by address, not by text, so a row must use the named constant.
        // Most branches expect the check's own message, while some expect an earlier one, because
        // the real service already fails a test that comes before the row's own.
        if (c.owner == kEmptyMenu || c.owner == kTitleNotCurrent || c.owner == kNoPreviewCar)
            EXPECT_EQ(Run(c.expectation, c.point), c.message);
        else if (c.owner == kEmptyMenuNoHudRow)
            EXPECT_EQ(Run(c.expectation, c.point), "HUD settings preview is not active on the selected row");
        else if (c.owner == kGridWithoutModels)
            EXPECT_EQ(Run(c.expectation, c.point), "Background selected an absent or invisible car");
        else if (c.owner == kNoPodium)
            EXPECT_EQ(Run(c.expectation, c.point), std::strcmp(c.expectation, "cup-podium-cars") == 0
                                                       ? std::string("Podium cars were not animated")
                                                       : std::string(c.message));
        else if (c.owner == kNoRunningRace)
            EXPECT_EQ(Run(c.expectation, c.point), "Race regressions need a running race");
        else if (c.owner == kNoRaceSound)
            EXPECT_EQ(Run(c.expectation, c.point), "Background race played no sound to check");
        else EXPECT_EQ(Run(c.expectation, c.point), c.owner ? NotAvailable(c.expectation, c.owner) : "");
    }
}

TEST_F(ScriptExpectations, EveryKeywordOfTheTableIsKnown) {
    for (const KeywordCase& c : kCases) {
        // Not a keyword at all: that row shows that the HUD transform is checked for an
        // expectation no keyword matches.
        if (std::strcmp(c.expectation, "any-screenshot") == 0) continue;
        EXPECT_TRUE(IsScriptExpectationKeyword(c.expectation)) << c.expectation;
    }
    // Near misses: an empty name, bare prefixes, a wrong capital and made-up endings. A match by
    // prefix alone would accept some of them.
    for (const char* other : {"", "first-look", "race-", "standings", "slide-first", "cup-podium-2", "Options-saved-scaled-kph",
                              "startup-three-cars", "tuzzo-1", "frontend-effects-snow"})
        EXPECT_FALSE(IsScriptExpectationKeyword(other)) << other;
    // Keywords of other points run only at their own point.
    gScriptCheckServices = kFakeServices;
    // With no fade running, slide-first-in would fail at its own point. Passing at another point
    // shows that it was not run there.
    gScreenFadeMode = SCREEN_FADE_NONE;
    EXPECT_EQ(Run("slide-first-in", K), "");
    EXPECT_EQ(Run("online-connecting-ip", E), "");
    EXPECT_EQ(Run("fade-loading", E), "");
}

// The stand-in's values alone would pass these: nothing online.
// They must report their owners instead.
TEST_F(ScriptExpectations, StandInValuesNeverPass) {
    // No session is open, so the condition for being disconnected holds. The check has to ask for
    // online play before it looks at the values, otherwise it would pass here.
    EXPECT_EQ(Run("online-disconnected", M), NotAvailable("online-disconnected", kOnline));
    // The track choice is read directly; the race regression that follows wants a race.
    state.raceRunning = true;
    // Puts the real regression in, so that the message comes from its own test for a race and the
    // flag set above cannot satisfy it.
    gScriptCheckServices.RunRaceRegression = RunRaceRegression;
    gSession.levelIndex = kVorrowStunt;
    EXPECT_EQ(Run("stunt-vorrow-start", K), "Race regressions need a running race");
}

TEST_F(ScriptExpectations, ResultsOfTheChecksThemselves) {
    gScriptCheckServices = kFakeServices;
    // The arena start hands on to its race regression.
    gSession.levelIndex = kVorrowStunt;
    EXPECT_EQ(Run("stunt-vorrow-start", K), "");
    // The keyword begins with "stunt-" but the regression asked for begins with "race-", so the
    // name is translated on the way.
    EXPECT_EQ(gFake.regression, "race-vorrow-start");
    // The single race prints its verdict.
    RaceRunning(*this);
    EXPECT_EQ(Run("single-settings-race", K), "");
    EXPECT_EQ(output, "PASS single race settings, player identity, bot selection and car limit\n");
    // The backdrop prints its counts and its camera gap, and tests the sound scale.
    BackdropRunning(*this);
    // BackdropRunning has also set the session back to level 13, which the first printed line
    // shows.
    gCountdownMs = 0;
    EXPECT_EQ(Run("backdrop-race", K), "");
    EXPECT_EQ(output, "BACKDROP backdrop-race: cars 8 moving 5 countdown 0 menu level 13\nBACKDROP camera cut gap 640\n");
    EXPECT_EQ(gFake.soundScaleTests, 1);
    // The gap passes here and fails at 1000.5 in the table, so the limit belongs to the allowed
    // range.
    gFake.cutGap = 1000.0f;  // the limit itself
    EXPECT_EQ(Run("backdrop-race", K), "");
    // Four moving cars are enough; a speed of exactly 10 is not moving.
    PutBackdropCars(8, 4);
    EXPECT_EQ(Run("backdrop-race", K), "");
    // sqrt(36 + 64) is exactly 10, so this car drops out of the moving ones and three are left,
    // one too few.
    backdrop->bodies[3].body.vel = {6.0f, 0.0f, 8.0f};
    EXPECT_EQ(Run("backdrop-race", K), "Background race is not running behind the menus");
    // The counts are printed before the check fails, so the output explains the failure.
    EXPECT_EQ(output, "BACKDROP backdrop-race: cars 8 moving 3 countdown 0 menu level 13\n");
    // Only CPU cars count.
    PutBackdropCars(8, 8);
    // All eight cars move, so the check can only be missing a car: the local player leaves seven
    // CPU cars.
    backdrop->slots[0].type = PLAYER_LOCAL;
    EXPECT_EQ(Run("backdrop-race", K), "Background race is not running behind the menus");
    // The custom-only grid passes both of its checks.
    CustomOnlyBackdrop(*this);
    EXPECT_EQ(Run("backdrop-race-custom-grid", K), "");
    // Searched for and not compared whole, because this check prints its verdict as well as the
    // backdrop lines.
    EXPECT_NE(output.find("PASS custom-only backdrop: full grid of installed cars with loaded body models\n"),
              std::string::npos);
    EXPECT_NE(output.find("BACKDROP backdrop-race-custom-grid: cars 8 moving 8"), std::string::npos);
    // A name field that fills its 16 bytes is read without a terminator.
    SetName("PlayeAa0PlayeAa0");
    // The first eight characters are the expected name. The check must compare the whole field,
    // and reading it without a length would run past its end.
    EXPECT_EQ(Run("menu-name-edited", E), "Namewheel edit produced the wrong name");
}

// The HUD check prints its counts and looks where the layout puts the HUD:
// at the window's edges on a wide window, and larger at a larger HUD scale.
TEST_F(ScriptExpectations, RaceHudCheckFollowsTheLayout) {
    // SAVED_GLOBALS does not hold the aspect, so this test keeps it and puts it back on its last
    // line. The EXPECT macros do not leave the test, so that line is reached after a failed
    // comparison too.
    const float aspect = gAspectScale;
    auto placement = [] {
        // Takes the placement from the game's own layout for the current settings and aspect, so
        // it has to be called after those are set. RestoreUiTransform follows at once, since only
        // the numbers are wanted.
        HUD_LAYOUT layout{};
        ComputeHudLayout(&layout);
        RestoreUiTransform(&layout);
        return HUD_PLACEMENT{layout.scale, layout.offsetX, layout.offsetY, gAspectScale};
    };
    SetAspectScale(640.0f / 480.0f);
    HudDrawn(*this);
    EXPECT_EQ(Run("hud-drawn", C), "");
    EXPECT_EQ(output, "HUD hud-drawn: lap 80 times 500 place 160 bars 300\n");

    SetAspectScale(16.0f / 9.0f);
    gPlayerSettings.center_hud = 0;
    // The picture still has the HUD at its 4:3 places. The lap counter is found in sufficient
    // numbers, and the time column is the first part missing where the wide layout puts it.
    EXPECT_EQ(Run("hud-wide", C), "Race HUD not drawn: time column");
    HudFrame(*this, kHudLapMin, kHudTimesMin, kHudPlaceMin, kHudBarsMin, placement());
    EXPECT_EQ(Run("hud-wide", C), "");

    // A 16:9 frame of 640 x 480 pixels shows the canvas 0.75 wide, and scale
    // 150 draws 2.25 times the canvas: 1.6875 times the pixels of a 4:3 frame.
    gPlayerSettings.hud_scale = 150;
    // The minimums grow by the same factor: 80 becomes 135, 500 becomes 843.75, 160 becomes 270
    // and 300 becomes 506.25. Fractions are dropped, so 843 and 506 are enough, while 134 for the
    // lap counter is one short.
    HudFrame(*this, 134, 843, 270, 506, placement());
    EXPECT_EQ(Run("hud-wide", C), "Race HUD not drawn: lap counter");
    HudFrame(*this, 135, 843, 270, 506, placement());
    EXPECT_EQ(Run("hud-wide", C), "");
    gAspectScale = aspect;
}

TEST_F(ScriptExpectations, OnlineBackdropKeepsMoving) {
    gScriptCheckServices = kFakeServices;
    OnlineLobbyBackdrop(*this);
    // The steps below depend on their order. backdrop-online-begin records the clock and the cars,
    // and backdrop-online-moving compares with that record. A failed comparison does not replace
    // the record, or the clock would have to advance again before the last call could pass.
    gRaceClockMs = 9000;
    EXPECT_EQ(Run("backdrop-online-moving", K), "Online lobby froze its race backdrop");  // nothing recorded yet
    EXPECT_EQ(Run("backdrop-online-begin", K), "");
    EXPECT_EQ(Run("backdrop-online-moving", K), "Online lobby froze its race backdrop");  // the clock stood
    gRaceClockMs = 9008;
    EXPECT_EQ(Run("backdrop-online-moving", K), "Online lobby froze its race backdrop");  // the car stood
    // Only y changes, so the position differs but the car has not driven anywhere.
    backdrop->bodies[0].body.pos.y -= 40.0f;  // a jump is no progress on the ground
    EXPECT_EQ(Run("backdrop-online-moving", K), "Online lobby froze its race backdrop");
    // Movement along z, together with the clock that is 8 ahead of the recorded 9000, meets both
    // conditions.
    backdrop->bodies[0].body.pos.z += 1.5f;
    EXPECT_EQ(Run("backdrop-online-moving", K), "");
    EXPECT_EQ(output, "PASS online lobby: backdrop physics and car positions keep advancing\n");
    gInOnlineRace = true;  // a launched race is no lobby
    EXPECT_EQ(Run("backdrop-online-moving", K), "Online lobby froze its race backdrop");
}

TEST_F(ScriptExpectations, PressStartCameraEveryFrame) {
    gScriptCheckServices = kFakeServices;
    gFake.splash = true;
    // The camera below is 1/128 away from this point on x and z, which is accepted. The next step
    // moves it 1/64 on y, which is not. Both fractions are exact in a float.
    gFake.frontendTarget = {100.0f, -50.0f, 20.0f};
    gFake.frontendCamera = {100.0078125f, -50.0f, 19.9921875f};
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
    gFake.frontendCamera.y = -50.015625f;
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "Press Start camera moved away from its fixed position");
    // Not while the slides run, a background race shows or loads, or another screen is up.
    state.startupPhase = 1;
    // The camera is still in the wrong place from here on, so each empty result means that the
    // check was not made, not that the camera was right.
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
    state.startupPhase = 0;
    state.backgroundLoadPending = true;
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
    state.backgroundLoadPending = false;
    gBackgroundRaceActive = 1;
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
    gBackgroundRaceActive = 0;
    gFake.splash = false;
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
    // Without the menus it is not made.
    gScriptCheckServices = kGameScriptCheckServices;
    // The game's own title screen is not the current one, so the check has nothing to look at.
    EXPECT_EQ(Run("", SCRIPT_CHECK_FRAME), "");
}

TEST_F(ScriptExpectations, ProgressTableOnlyUnderExtrasOfAFullInstallation) {
    gScriptCheckServices = kFakeServices;
    struct Case {
        const char* title;
        bool mainMenu;
        bool progressRow;
        int32_t full;
        bool passes;
    };
    // The main menu may not show the row in either kind of installation. Under Extras the row has
    // to be there exactly when the installation is full.
    const Case cases[] = {
        {"Main Menu", true, false, 1, true},  {"Main Menu", true, true, 1, false},
        {"Main Menu", true, true, 0, false},  {"Extras", false, true, 1, true},
        {"Extras", false, false, 1, false},   {"Extras", false, true, 0, false},
        {"Extras", false, false, 0, true},    {"Options", false, true, 1, true},  // other pages are not checked
    };
    for (const Case& c : cases) {
        gFake.mainMenu = c.mainMenu;
        gFake.progressRow = c.progressRow;
        gFullInstallation = c.full;
        EXPECT_EQ(Run("", SCRIPT_CHECK_TITLE, c.title),
                  c.passes ? "" : "Progress table visibility does not match stock content")
            << c.title << " row " << c.progressRow << " full " << c.full;
    }
    // The real menu, empty here, shows no progress table row.
    gScriptCheckServices = kGameScriptCheckServices;
    // The same rule with the real menu: no row is right without a full installation and wrong with
    // one.
    gFullInstallation = 0;
    EXPECT_EQ(Run("", SCRIPT_CHECK_TITLE, "Extras"), "");
    gFullInstallation = 1;
    EXPECT_EQ(Run("", SCRIPT_CHECK_TITLE, "Extras"), "Progress table visibility does not match stock content");
}

TEST_F(ScriptExpectations, AllCarsWalkRecordsTheCarThatReachedTheTrackSelection) {
    // A car is recorded only when both parts fit, the title "Select Track" and the action "A". Car
    // 8 arrives with another action, and the last call has another title, so the set holds just 7.
    gSelectedCar = 7;
    EXPECT_EQ(Run("", E, "Select Track", "A"), "");
    gSelectedCar = 8;
    EXPECT_EQ(Run("", E, "Select Track", "B"), "");
    EXPECT_EQ(Run("", E, "Select Car", "A"), "");
    EXPECT_EQ(gMenuScript.selectedCarSet, (std::set<int32_t>{7}));
}

TEST(ScriptExpectationText, HudValues) {
    struct Case {
        const char* text;
        bool parsed;
        long scale, centre;
    };
    // Two numbers are required, and text after them is allowed. In "100--5" the second dash is the
    // sign of the centre, while in "--35" the scale is missing. A number too large for a long is
    // refused and not clipped.
    const Case cases[] = {
        {"hud-values-120-35", true, 120, 35},   {"hud-values-50-0-left", true, 50, 0},
        {"hud-values-100--5", true, 100, -5},   {"hud-values-120", false, 0, 0},
        {"hud-values-120-", false, 0, 0},       {"hud-values--35", false, 0, 0},
        {"hud-values-x-1", false, 0, 0},        {"hud-values-99999999999999999999-1", false, 0, 0},
        {"hud-value-120-35", false, 0, 0},
    };
    for (const Case& c : cases) {
        long scale = 0, centre = 0;
        EXPECT_EQ(ParseHudValuesExpectation(c.text, scale, centre), c.parsed) << c.text;
        // The two results are only compared after a successful parse; what they hold otherwise is
        // left open.
        if (c.parsed) {
            EXPECT_EQ(scale, c.scale) << c.text;
            EXPECT_EQ(centre, c.centre) << c.text;
        }
    }
}

// ---- the runner with the checks ------------------------------------------------------------

TEST_F(ScriptExpectations, RunnerNamesTheMissingOwnerOfAStep) {
    // The parser returns the number of frames the whole script takes, and the loop below uses it
    // as its limit.
    options.frameBudget = ParseMenuScript("2|NONE\n1|NONE|backdrop-online-begin\n", gMenuScript.steps);
    testing::internal::CaptureStdout();
    std::string error;
    try {
        // Plays the frames by hand, as the main loop would. The exception from the second step
        // ends the loop early.
        for (state.frameCounter = 0; state.frameCounter < options.frameBudget; state.frameCounter++)
            RunScriptEndOfStepChecks(context);
    } catch (const std::exception& e) {
        error = e.what();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, NotAvailable("backdrop-online-begin", kOnline));
    // The first step was counted and the second was not, because its check threw before the step
    // was marked as checked.
    EXPECT_EQ(gMenuScript.checkedSteps, 1);
}

TEST_F(ScriptExpectations, RunnerChecksTheFrameAfterItsScreenshot) {
    // The screenshot is written to build/ below the current directory, which is the scratch
    // directory, so the folder has to exist before the step ends.
    std::filesystem::create_directories(dir.path() / "build");
    options.frameBudget = ParseMenuScript("1|NONE|fade-loading\n", gMenuScript.steps);
    gScriptCheckServices = kFakeServices;
    state.loadingCountdown = 2;   // the loading screen: no coverage check
    LoadingKeyClear(*this);
    // One pixel inside the logo's key, too dark by a single step of blue.
    PaintPixel(126, 143, 0, 0, 19);
    testing::internal::CaptureStdout();
    std::string error;
    try {
        // The step lasts one frame and the frame counter is still 0, so a single call reaches its
        // end.
        RunScriptEndOfStepChecks(context);
    } catch (const std::exception& e) {
        error = e.what();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "Loading logo black key obscured background");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "build/fade-loading.bmp"));  // the screenshot came first
}

// ---- pixel counts on synthetic frames ---------------------------------------------------------

struct Frame {
    // A black frame with alpha 0. Unlike the fixture's picture it can have any size, including
    // none, which the limits below need.
    Frame(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4u, 0) {}
    void Set(int32_t row, int32_t column, uint8_t r, uint8_t g, uint8_t b) {
        // The same layout as in the fixture, but with this frame's own width. The position is not
        // checked.
        uint8_t* p = rgba.data() + (size_t(row) * size_t(width) + size_t(column)) * 4u;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    FRAME_PIXELS Pixels() const { return FRAME_PIXELS{rgba, width, height}; }
    int32_t width, height;
    std::vector<uint8_t> rgba;
};

TEST(FramePixelChecks, RectanglesIncludeTheirBounds) {
    Frame frame(640, 480);
    // Blue just around the loading logo's key does not count; its corners do.
    for (int32_t row = 123; row <= 130; row++)
        for (int32_t column = 139; column <= 148; column++) frame.Set(row, column, 0, 0, 20);
    // The blue patch is 8 rows by 10 columns, one pixel wider than the key on each side. Of its 80
    // pixels only the 6 x 8 inside may count.
    EXPECT_EQ(CountPixels(frame.Pixels(), kLoadingLogoKeyRect, IsLogoBackgroundPixel), 48);
    // One pixel just outside each edge, in the order top, bottom, left, right. Blanking them must
    // not change the count.
    frame.Set(123, 140, 0, 0, 0);
    frame.Set(130, 147, 0, 0, 0);
    frame.Set(124, 139, 0, 0, 0);
    frame.Set(129, 148, 0, 0, 0);
    EXPECT_EQ(CountPixels(frame.Pixels(), kLoadingLogoKeyRect, IsLogoBackgroundPixel), 48);
    for (const auto& corner : {std::pair{124, 140}, std::pair{124, 147}, std::pair{129, 140}, std::pair{129, 147}}) {
        // A copy, so that each corner is missing alone and the count falls to 47, not further with
        // each turn.
        Frame f = frame;
        f.Set(corner.first, corner.second, 255, 255, 19);
        EXPECT_EQ(CountPixels(f.Pixels(), kLoadingLogoKeyRect, IsLogoBackgroundPixel), 47)
            << corner.first << "," << corner.second;
    }
}

TEST(FramePixelChecks, RectangleOutsideTheFrameCountsNothing) {
    Frame small(448, 240);   // the trail region just fits
    // The result -1 means that the rectangle does not lie within the frame. It differs from 0,
    // which the next size gives: a valid rectangle without a matching pixel.
    EXPECT_EQ(CountPixels(small.Pixels(), kTrailGlowRect, IsGlowRedPixel), -1);  // column 449 is outside
    Frame fits(450, 240);
    EXPECT_EQ(CountPixels(fits.Pixels(), kTrailGlowRect, IsGlowRedPixel), 0);
    Frame empty(0, 0);
    EXPECT_EQ(CountPixels(empty.Pixels(), kLoadingLogoKeyRect, IsLogoBackgroundPixel), -1);
    // A buffer shorter than its size claims.
    std::vector<uint8_t> shortBuffer(640u * 100u * 4u, 255);
    // The bytes end after 100 rows, but the key starts at row 124. The size has to be checked
    // against the buffer, or the count would read past its end.
    EXPECT_EQ(CountPixels(FRAME_PIXELS{shortBuffer, 640, 480}, kLoadingLogoKeyRect, IsLogoBackgroundPixel), -1);
}

TEST(FramePixelChecks, ColourTests) {
    struct Case {
        uint8_t r, g, b;
        bool red, white, lit, logo;
    };
    // Red has to exceed 180 and also 1.5 times green and blue: 181 beats 1.5 x 120 = 180 but not
    // 1.5 x 121 = 181.5. White needs all three channels above 220. The logo test looks at blue
    // alone, from 20 upwards, so 255, 255, 19 fails it.
    const Case cases[] = {
        {181, 120, 120, true, false, true, true},  {180, 0, 0, false, false, true, false},
        {181, 121, 0, false, false, true, false},   {255, 169, 169, true, false, true, true},
        {221, 221, 221, false, true, true, true},   {255, 255, 220, false, false, true, true},
        {20, 20, 6, false, false, true, false},     {20, 20, 5, false, false, false, false},
        {0, 0, 20, false, false, false, true},      {255, 255, 19, false, false, true, false},
    };
    for (const Case& c : cases) {
        const uint8_t p[4] = {c.r, c.g, c.b, 255};
        EXPECT_EQ(IsGlowRedPixel(p), c.red) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(IsGlowWhitePixel(p), c.white) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(IsLitFloorPixel(p), c.lit) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(IsLogoBackgroundPixel(p), c.logo) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(FramePixelChecks, FinishDigitBoxesFollowTheCanvas) {
    struct Case {
        int32_t digit, width, height;
        PIXEL_RECT box;
    };
    // Digits 0 to 4 form the upper row and 5 to 9 the lower one, 180 pixels further down;
    // neighbours are 125 apart. Bounds are inclusive, so at twice the size a bottom of 400 becomes
    // 401 x 2 - 1 = 801, not 800.
    const Case cases[] = {
        {0, 640, 480, {65, 220, 20, 97}},     {4, 640, 480, {65, 220, 520, 597}},
        {5, 640, 480, {245, 400, 20, 97}},    {9, 640, 480, {245, 400, 520, 597}},
        {9, 1280, 960, {490, 801, 1040, 1195}},  // the canvas stretched to the frame
    };
    for (const Case& c : cases) {
        const PIXEL_RECT box = FinishDigitBox(c.digit, c.width, c.height);
        EXPECT_EQ(box.top, c.box.top) << c.digit;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.digit;
        EXPECT_EQ(box.left, c.box.left) << c.digit;
        EXPECT_EQ(box.right, c.box.right) << c.digit;
    }
}

TEST(FramePixelChecks, HalvesByPositionInTheBuffer) {
    Frame frame(4, 3);   // 12 pixels: the first 6 are the top half, the middle row is split
    // Each of the three pixels is lit in a different channel and only by 1, so any value other
    // than zero in red, green or blue makes a pixel count.
    frame.Set(1, 1, 1, 0, 0);   // pixel 5
    frame.Set(1, 2, 0, 1, 0);   // pixel 6
    frame.Set(2, 3, 0, 0, 1);   // pixel 11
    // The split is by pixel number and not by row: pixel 5 falls into the top half, and 6 and 11
    // into the bottom half.
    const HALF_COUNTS counts = CountNonBlackHalves(frame.rgba);
    EXPECT_EQ(counts.top, 1u);
    EXPECT_EQ(counts.bottom, 2u);
    EXPECT_TRUE(IsFrameBlack(Frame(2, 2).Pixels()));
    EXPECT_FALSE(IsFrameBlack(frame.Pixels()));
}

}  // namespace
