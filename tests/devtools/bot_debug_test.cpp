// Watching the Battle Tag bots: the "/botdebug" command, the bots' debug
// lines, and the host's overlay drawn on the recording back-end, for three
// debug bots in a race on the generated track_00 made to look like a Battle
// Tag race hosted online (the host flags set here). The view is a plain
// scaled projection so that every screen position is known: a world point
// (x, y, z) lands on (320 + 500 x / z, 240 + 500 y / z).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "app/frame_capture.h"
#include "ai/bot_debug.h"
#include "devtools/battle_bot_overlay.h"
#include "devtools/gl_race_fixture.h"
#include "devtools/race_debug_tools.h"
#include "frontend/menu/menu_font.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/backend_facade.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"

namespace {

constexpr float kScale = 500.0f;

// The three bots differ on purpose: the first is recovering, the second has a target and the third
// has neither, so each path is drawn in its own colour and can be counted by it. SetUp loads the
// race first, saves the globals and only then changes them; TearDown puts them back before the
// race itself is torn down.
class BotDebug : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);
        kstest::RACE_CHOICE choice;
        choice.cars = 1;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(2);
        const int32_t car = gViewPlayer->car.carInfoIndex;
        for (int32_t i = 0; i < 3; ++i) {
            PLAYER_SLOT* bot = AddDebugBot(car, -1);
            ASSERT_NE(bot, nullptr);
            bots_.push_back(bot);
        }
        // Must come before the first change below, or TearDown would restore the test's own
        // values.
        saved_ = {gSession.gameMode, gInOnlineRace, gOnlineIsHost, gOnlineSessionActive, gSplitRaceActive,
                  gSession.paused, gOnlineTestRole, gViewMatrix, gViewTranslation, gScreenCentre, gObjectList,
                  gBattleStarObject, gCurrentCamera ? gCurrentCamera->pos : VECTOR3{}};
        savedNodes_ = gNavNodes;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        SetHost(true);
        gInOnlineRace = true;
        gBotDebugMode = BOT_DEBUG_ALL;
        gBotDebugSlot = -1;
        // The matrix scales x and y by 500 and leaves z as it is; the division by z then gives the
        // screen offset from the centre.
        gViewMatrix = MATRIX3{{{kScale, 0, 0}, {0, kScale, 0}, {0, 0, 1}}};
        gViewTranslation = {0, 0, 0};
        gScreenCentre = {320.0f, 240.0f};
        ASSERT_NE(gCurrentCamera, nullptr);
        // The eye is put at the origin of the view as well, so that distances from the camera
        // agree with the positions on the screen.
        gCurrentCamera->pos = {0, 0, 0};
        gBattleStarObject = nullptr;
        // Three bots in front of the eye, one per path colour.
        gNavNodes.assign(4, NAV_NODE{});
        // The nodes stand at x = -300, -100, 100 and 300, all at z 1500. The component number 7
        // has no other use than to be recognised in the debug line.
        for (int32_t n = 0; n < 4; ++n) {
            gNavNodes[size_t(n)].position = {-300.0f + 200.0f * float(n), 0.0f, 1500.0f};
            gNavNodes[size_t(n)].component = 7;
        }
        Link(0, 1);
        Link(1, 2);
        Link(2, 3);
        for (size_t i = 0; i < bots_.size(); ++i) {
            // Seen from the eye the cars are at screen x 220, 320 and 420, for instance 320 + 500
            // * -200 / 1000 = 220.
            bots_[i]->body->body.pos = {-200.0f + 200.0f * float(i), 0.0f, 1000.0f};
            bots_[i]->body->body.vel = {0, 0, 0};
            BOT_STATE& s = gBotStates[bots_[i]->index];
            // The reset comes first, as it would wipe the path set below. With the cursor at 1 of
            // 4 nodes the texts read "path=1/4" or "path 1/4".
            ResetBotState(s);
            s.path = {0, 1, 2, 3};
            s.pathCursor = 1;
        }
        gBotStates[bots_[0]->index].recoverTime = 1.0f;   // purple
        gBotStates[bots_[1]->index].targetSlot = 0;       // red
    }
    void TearDown() override
    {
        // The bot states are global and outlive the race, so they are cleared while the slots'
        // indices can still be read.
        for (PLAYER_SLOT* bot : bots_) ResetBotState(gBotStates[bot->index]);
        gNavNodes = savedNodes_;
        gSession.gameMode = saved_.mode;
        gInOnlineRace = saved_.inRace;
        gOnlineIsHost = saved_.host;
        gOnlineSessionActive = saved_.session;
        gSplitRaceActive = saved_.split;
        gSession.paused = saved_.paused;
        gOnlineTestRole = saved_.role;
        gViewMatrix = saved_.view;
        gViewTranslation = saved_.translation;
        gScreenCentre = saved_.centre;
        gObjectList = saved_.objects;
        gBattleStarObject = saved_.star;
        if (gCurrentCamera) gCurrentCamera->pos = saved_.eye;
        // The debug mode and slot are not among the saved values; they go back to off and all
        // slots.
        gBotDebugMode = BOT_DEBUG_OFF;
        gBotDebugSlot = -1;
        ResetDebugToolState();
        DestroyMenuFont();
        RaceFixture::TearDown();
    }

    // Opens the session whatever the argument; a test that needs it closed sets the flag itself.
    static void SetHost(bool host)
    {
        gOnlineSessionActive = true;
        gOnlineIsHost = host;
    }
    // A link is stored at both of its nodes, so the overlay meets each one twice and must draw it
    // once.
    static void Link(int32_t a, int32_t b)
    {
        gNavNodes[size_t(a)].links.push_back(b);
        gNavNodes[size_t(b)].links.push_back(a);
    }
    // Makes the star the whole object list. Star and data are members because the list keeps
    // pointing at them after this returns; TearDown puts the race's own list back.
    void PlaceReadyStar(VECTOR3 at)
    {
        star_ = WORLD_OBJECT{};
        starData_ = STAR_DATA{};
        starData_.state = STAR_WAITING;
        star_.type = OBJECT_TYPE_STAR;
        star_.data = &starData_;
        star_.body.pos = at;
        gObjectList = &star_;
    }

    // Each call is a whole frame, and the recorder is expected to hold that frame alone: tests
    // look for zero vertices right after a frame that had some.
    void DrawOverlayFrame()
    {
        BeginRenderFrame(facade_);
        DrawBattleBotDebugOverlay();
        EndRenderFrame();
    }
    // Vertices of one colour in the recorded frame; a line is drawn as a band of six.
    size_t Count(uint32_t colour) const
    {
        return size_t(std::count_if(recorder_->vertices.begin(), recorder_->vertices.end(),
                                    [colour](const DrawVertex& v) { return v.colour == colour; }));
    }
    static std::string Command(const std::string& line)
    {
        testing::internal::CaptureStdout();
        ExecuteConsoleCommand(line, true);
        return testing::internal::GetCapturedStdout();
    }

    // SetUp fills this by position, so the members must keep the order of its initialiser.
    // Swapping two of the flags would still compile and would restore the wrong ones.
    struct SAVED {
        int32_t mode;
        bool inRace, host, session;
        uint8_t split;
        int32_t paused;
        std::string role;
        MATRIX3 view;
        VECTOR3 translation;
        SCREEN_CENTRE centre;
        WORLD_OBJECT* objects;
        WORLD_OBJECT* star;
        VECTOR3 eye;
    } saved_{};
    std::vector<NAV_NODE> savedNodes_;
    std::vector<PLAYER_SLOT*> bots_;
    WORLD_OBJECT star_{};
    STAR_DATA starData_{};
};

// Used as a format with one number, the slot. The tests swap the word ON for OFF where needed.
const char kOnLine[] =
    "Bot debug: ON, slot %d (-1 = all). Cyan = navigation, orange = flee, red = chase, yellow = star, green = "
    "steering target, purple = recovery.\n";
const char kUsage[] = "Usage: /botdebug on|off|nav|paths [slot 0..15]\n";
const char kClientNote[] = "Bot decisions are available on the host; clients only receive car motion.\n";

TEST_F(BotDebug, TheCommandParsesItsWordAndSlot)
{
    struct CASE {
        const char* line;
        int32_t mode, slot;   // -9: unchanged (the usage text)
    };
    // The numbers are the expected mode and slot. A missing word means mode 3 and a missing slot
    // means -1, so "/botdebug 4" gives 3 and 4. Extra spaces do no harm, while a sign, trailing
    // letters, a further word or the wrong order is refused.
    const CASE cases[] = {
        {"/botdebug", 3, -1},          {"/botdebug on", 3, -1},       {"/botdebug off", 0, -1},
        {"/botdebug nav", 1, -1},      {"/botdebug paths", 2, -1},    {"/botdebug on 5", 3, 5},
        {"/botdebug off 29", 0, 29},   {"/botdebug nav 0", 1, 0},     {"/botdebug paths 12", 2, 12},
        {"/botdebug 4", 3, 4},         {"  /botdebug   paths  3 ", 2, 3},
        {"/botdebug 30", -9, -9},      {"/botdebug on -1", -9, -9},   {"/botdebug paths 2x", -9, -9},
        {"/botdebug loud", -9, -9},    {"/botdebug on 3 4", -9, -9},  {"/botdebug on off", -9, -9},
        {"/botdebug 3 on", -9, -9},    {"/botdebug +3", -9, -9},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // No accepted line leads to mode 2 with slot 7, so every accepted line must change
        // something and every refused one must leave both alone.
        gBotDebugMode = 2;
        gBotDebugSlot = 7;
        const std::string out = Command(c.line);
        if (c.mode == -9) {
            EXPECT_EQ(out, kUsage);
            EXPECT_EQ(gBotDebugMode, 2);
            EXPECT_EQ(gBotDebugSlot, 7);
            continue;
        }
        EXPECT_EQ(gBotDebugMode, c.mode);
        EXPECT_EQ(gBotDebugSlot, c.slot);
        char want[256];
        std::snprintf(want, sizeof want, kOnLine, int(c.slot));
        std::string text = want;
        // The slot is reported even when the mode is off. The first "ON" in the text is the one
        // after "Bot debug:", so this replaces the right word.
        if (c.mode == 0) text.replace(text.find("ON"), 2, "OFF");
        EXPECT_EQ(out, text);
    }
    // The command's name must match as a whole word; a longer word that starts with it is unknown.
    EXPECT_EQ(Command("/botdebugger on"), "[WARNING] Unknown command or arguments. Use /help.\n") << "another command";
}

TEST_F(BotDebug, APeerThatIsNotTheHostIsToldWhereTheDecisionsAre)
{
    struct CASE {
        bool session, host;
        const char* line;
        bool note;
    };
    // The note is left out only for a peer with both flags set, or when the command turns the
    // display off.
    const CASE cases[] = {
        {true, true, "/botdebug on", false},  {true, false, "/botdebug on", true},
        {false, true, "/botdebug nav", true}, {false, false, "/botdebug paths 1", true},
        {true, false, "/botdebug off", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line + std::string(c.session ? " session" : "") + (c.host ? " host" : ""));
        gOnlineSessionActive = c.session;
        gOnlineIsHost = c.host;
        const std::string out = Command(c.line);
        // The note has to end the output and something must stand before it: it follows the usual
        // reply and does not replace it.
        const bool noted = out.size() > std::strlen(kClientNote) &&
                           out.compare(out.size() - std::strlen(kClientNote), std::string::npos, kClientNote) == 0;
        EXPECT_EQ(noted, c.note) << out;
    }
}

TEST_F(BotDebug, TheDebugLinesAreExactAndPrintedOnlyInTestRuns)
{
    BOT_STATE& s = gBotStates[bots_[1]->index];
    // The line rounds to the nearest whole number and does not cut: 12.4 gives 12, -3.6 gives -4
    // and 999.5 gives 1000.
    s.aim = {12.4f, -3.6f, 999.5f};
    s.hasAim = false;   // the stored aim is printed all the same
    bots_[1]->body->body.pos = {105.2f, -20.0f, 1490.0f};   // nearest node 2 (100, 0, 1500)
    char want[256];
    std::snprintf(want, sizeof want, "Bot %d pos 105 -20 1490 node 2 component 7 aim 12 -4 1000 path 1/4\n",
                  int(bots_[1]->index));
    EXPECT_EQ(FormatBotDebugLine(bots_[1]->index), want);
    EXPECT_EQ(FormatBotDebugLine(gViewPlayer->index), "") << "the local player is no bot";
    // The numbers just below the first slot and just past the last one give an empty line as well.
    EXPECT_EQ(FormatBotDebugLine(-1), "");
    EXPECT_EQ(FormatBotDebugLine(BOT_SLOT_COUNT), "");

    // Losing the graph changes only the node and component; position, aim and path are still
    // printed.
    gNavNodes.clear();
    std::snprintf(want, sizeof want, "Bot %d pos 105 -20 1490 node -1 component -1 aim 12 -4 1000 path 1/4\n",
                  int(bots_[1]->index));
    EXPECT_EQ(FormatBotDebugLine(bots_[1]->index), want) << "no node without a graph";

    // The counters come back from PrintBotDebug whatever the role is; the role decides only
    // whether lines are printed.
    gBotStats.plans = 17;
    gBotStats.fleeTravel = 2.5f;
    for (const char* role : {"", "host"}) {
        SCOPED_TRACE(role);
        gOnlineTestRole = role;
        testing::internal::CaptureStderr();
        const BOT_STATS stats = PrintBotDebug();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stats.plans, 17u);
        EXPECT_EQ(stats.fleeTravel, 2.5f);
        std::string lines;
        if (*role)
            for (PLAYER_SLOT* bot : bots_) lines += FormatBotDebugLine(bot->index);
        EXPECT_EQ(printed, lines);
        // The count of three keeps the comparison above from passing on two empty texts.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), *role ? 3 : 0);
    }
}

TEST_F(BotDebug, TheOverlayStaysAwayOffTheHostAndInSplitScreen)
{
    struct CASE {
        const char* what;
        void (*apply)();
    };
    // Each case breaks one condition while the others still hold, so an overlay that forgot to
    // check it would draw and fail here. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    const CASE cases[] = {
        {"split-screen", [] { gSplitRaceActive = 1; }},
        {"a client", [] { gOnlineIsHost = false; }},
        {"no open game", [] { gOnlineSessionActive = false; }},
        {"not racing online", [] { gInOnlineRace = false; }},
        {"paused", [] { gSession.paused = 1; }},
        {"mode 0", [] { gBotDebugMode = BOT_DEBUG_OFF; }},
        {"another game mode", [] { gSession.gameMode = GAME_MODE_SINGLE_RACE; }},
        {"no camera", [] { gCurrentCamera = nullptr; }},
    };
    // Kept because the last case clears the global pointer.
    CAMERA* camera = gCurrentCamera;
    DrawOverlayFrame();
    ASSERT_GT(recorder_->vertices.size(), 0u) << "drawn with every condition met";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t split = gSplitRaceActive;
        c.apply();
        DrawOverlayFrame();
        EXPECT_EQ(recorder_->vertices.size(), 0u);
        // All conditions are restored, whichever one was broken, so that the next case again
        // breaks just one. SetHost brings back both the host and the session flag.
        gSplitRaceActive = split;
        gCurrentCamera = camera;
        SetHost(true);
        gInOnlineRace = true;
        gSession.paused = 0;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gBotDebugMode = BOT_DEBUG_ALL;
    }
}

TEST_F(BotDebug, EachModeDrawsItsOwnParts)
{
    PlaceReadyStar({0.0f, 0.0f, 2000.0f});
    // Only the third bot gets an aim. Its 18 vertices are three lines: one to the aim and two for
    // the cross.
    gBotStates[bots_[2]->index].hasAim = true;
    gBotStates[bots_[2]->index].aim = {50.0f, 0.0f, 1200.0f};
    struct CASE {
        int32_t mode;
        bool links, bots;
    };
    for (const CASE& c : {CASE{BOT_DEBUG_NAV, true, false}, CASE{BOT_DEBUG_PATHS, false, true},
                          CASE{BOT_DEBUG_ALL, true, true}}) {
        SCOPED_TRACE(c.mode);
        gBotDebugMode = c.mode;
        DrawOverlayFrame();
        EXPECT_EQ(Count(BOT_OVERLAY_LINK_COLOUR), c.links ? 18u : 0u) << "three links, each once";
        EXPECT_EQ(Count(BOT_OVERLAY_STAR_COLOUR), 6u) << "the ready star's marker";
        EXPECT_GT(Count(BOT_OVERLAY_HEADER_COLOUR), 0u) << "the header";
        // Path from the car to the node at the cursor and on: three lines.
        EXPECT_EQ(Count(BOT_OVERLAY_RECOVER_COLOUR), c.bots ? 18u : 0u);
        // The lines run from the car to node 1, then to node 2 and node 3; node 0 lies behind the
        // cursor and is not drawn. As every bot has a different colour, 18 of each also shows that
        // no path is drawn twice.
        EXPECT_EQ(Count(BOT_OVERLAY_CHASE_COLOUR), c.bots ? 18u : 0u);
        EXPECT_EQ(Count(BOT_OVERLAY_PATH_COLOUR), c.bots ? 18u : 0u);
        EXPECT_EQ(Count(BOT_OVERLAY_AIM_COLOUR), c.bots ? 18u : 0u) << "the aim line and its cross";
        EXPECT_EQ(Count(BOT_OVERLAY_TAG_COLOUR) > 0, c.bots) << "slot tags";
        EXPECT_EQ(Count(BOT_OVERLAY_STATUS_COLOUR) > 0, c.bots) << "status lines";
    }
    // The star marker runs 250 up from the star, both ends raised 8.
    gBotDebugMode = BOT_DEBUG_NAV;
    DrawOverlayFrame();
    float top = 1e9f, bottom = -1e9f;
    for (const DrawVertex& v : recorder_->vertices)
        if (v.colour == BOT_OVERLAY_STAR_COLOUR) {
            top = std::min(top, v.y);
            bottom = std::max(bottom, v.y);
        }
    // Up is negative y. The lower end is at y -8, which gives 240 - 2 = 238, and the upper at
    // -258, which gives 240 - 64.5 = 175.5. The tolerance of 1 leaves room for the width of the
    // band.
    EXPECT_NEAR(bottom, 240.0f + kScale * -8.0f / 2000.0f, 1.0f);
    EXPECT_NEAR(top, 240.0f + kScale * -258.0f / 2000.0f, 1.0f);
}

TEST_F(BotDebug, TheCarrierPathIsOrangeAndTheSlotFilterKeepsOneBot)
{
    // The third bot's path has the plain path colour until it owns the star. The object lives on
    // this function's stack, so the global pointer is cleared again below.
    WORLD_OBJECT carried{};
    carried.owner = bots_[2];
    gBattleStarObject = &carried;
    gBotDebugMode = BOT_DEBUG_PATHS;
    DrawOverlayFrame();
    EXPECT_EQ(Count(BOT_OVERLAY_CARRIER_COLOUR), 18u);
    // The path changes its colour; it is not drawn a second time on top of the first.
    EXPECT_EQ(Count(BOT_OVERLAY_PATH_COLOUR), 0u);
    const size_t allStatus = Count(BOT_OVERLAY_STATUS_COLOUR);
    gBattleStarObject = nullptr;

    // The second bot is the one that chases, so only its colour may remain.
    gBotDebugSlot = bots_[1]->index;
    DrawOverlayFrame();
    EXPECT_EQ(Count(BOT_OVERLAY_CHASE_COLOUR), 18u);
    EXPECT_EQ(Count(BOT_OVERLAY_RECOVER_COLOUR) + Count(BOT_OVERLAY_PATH_COLOUR), 0u);
    EXPECT_GT(Count(BOT_OVERLAY_STATUS_COLOUR), 0u);
    EXPECT_LT(Count(BOT_OVERLAY_STATUS_COLOUR), allStatus) << "one status line of three";
    gBotDebugSlot = gViewPlayer->index;
    DrawOverlayFrame();
    EXPECT_EQ(Count(BOT_OVERLAY_CHASE_COLOUR) + Count(BOT_OVERLAY_TAG_COLOUR) + Count(BOT_OVERLAY_STATUS_COLOUR), 0u)
        << "the local player is no bot";
}

TEST_F(BotDebug, LinksNearTheCameraUpToTheVertexCap)
{
    gBotDebugMode = BOT_DEBUG_NAV;
    // Node 0 lies beyond 3500 and links to a near node: left out, as its
    // link is drawn from the lower index only. Node 2 is near and links to
    // a far node: drawn.
    gNavNodes.assign(4, NAV_NODE{});
    gNavNodes[0].position = {0.0f, 0.0f, 3600.0f};
    gNavNodes[1].position = {10.0f, 0.0f, 1000.0f};
    gNavNodes[2].position = {-10.0f, 0.0f, 1200.0f};
    gNavNodes[3].position = {0.0f, 0.0f, 5000.0f};
    Link(0, 1);
    Link(2, 3);
    DrawOverlayFrame();
    float left = 1e9f;
    for (const DrawVertex& v : recorder_->vertices)
        if (v.colour == BOT_OVERLAY_LINK_COLOUR) left = std::min(left, v.x);
    EXPECT_EQ(Count(BOT_OVERLAY_LINK_COLOUR), 6u) << "the one line from node 2";
    // Node 2 lands at x = 320 - 500 * 10 / 1200, about 315.8. Its far partner lies at 320, so the
    // leftmost vertex belongs to node 2.
    EXPECT_NEAR(left, 320.0f + kScale * -10.0f / 1200.0f, 1.0f);

    // A chain of 40,000 near links: 30,000 lines drawn.
    gNavNodes.assign(40001, NAV_NODE{});
    // The remainder keeps x between 0 and 99, so all nodes stay close to the camera and on the
    // screen, and the cap is the only reason for a link to be missing.
    for (size_t n = 0; n < gNavNodes.size(); ++n) gNavNodes[n].position = {float(n % 100), 0.0f, 1000.0f};
    for (int32_t n = 0; n < 40000; ++n) Link(n, n + 1);
    DrawOverlayFrame();
    EXPECT_EQ(Count(BOT_OVERLAY_LINK_COLOUR), 6u * 30000u);
}

TEST_F(BotDebug, LinesAreDroppedTooNearOrWhollyOffOneEdge)
{
    struct CASE {
        const char* what;
        VECTOR3 a, b;
        bool kept;
    };
    // Screen x = 320 + 500 x / z, y = 240 + 500 (y - 8) / z.
    const CASE cases[] = {
        {"in view", {0, 0, 100}, {10, 10, 200}, true},
        {"an end 11 in front", {0, 0, 11}, {0, 0, 200}, false},
        {"an end 12 in front", {0, 0, 12}, {0, 0, 200}, true},
        {"behind the eye", {0, 0, -50}, {0, 0, 200}, false},
        {"both left", {-70, 0, 100}, {-80, 0, 100}, false},
        {"both right", {70, 0, 100}, {80, 0, 100}, false},
        {"both above", {0, -60, 100}, {5, -70, 100}, false},
        {"both below", {0, 60, 100}, {5, 70, 100}, false},
        {"left and right", {-70, 0, 100}, {70, 0, 100}, true},
        {"left, then above", {-70, 0, 100}, {0, -60, 100}, true},
        {"not a number", {0, 0, 100}, {std::nanf(""), 0, 100}, false},
    };
    // A line goes when both ends lie beyond the same edge. At z 100 an x of -70 lands at -30 and
    // one of 70 at 670, both outside a width of 640, yet the line between them crosses the screen
    // and is kept.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DrawVertex> lines;
        AddOverlayLine(lines, c.a, c.b, 0x12345678u);
        // AddOverlayLine gives just the two ends of a line; the six vertices per line are seen
        // only in the recorded frame.
        ASSERT_EQ(lines.size(), c.kept ? 2u : 0u);
        if (!c.kept) continue;
        for (const DrawVertex& v : lines) {
            EXPECT_EQ(v.colour, 0x12345678u);
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.w, 1.0f);
            EXPECT_EQ(v.u, 0.0f);
            EXPECT_EQ(v.fog, 0u);
        }
        EXPECT_FLOAT_EQ(lines[0].x, 320.0f + kScale * c.a.x / c.a.z);
        EXPECT_FLOAT_EQ(lines[0].y, 240.0f + kScale * (c.a.y - 8.0f) / c.a.z);
    }
}

TEST_F(BotDebug, SlotTagsOnlyWellInsideTheScreen)
{
    gBotDebugMode = BOT_DEBUG_PATHS;
    // With the other bots shown, their tags would keep the count above zero and hide a missing
    // one.
    gBotDebugSlot = bots_[0]->index;
    struct CASE {
        float x, y;   // of the car at z 1000; the tag is 100 above
        bool tag;
    };
    // Tag x = 320 + x / 2, y = 240 + (y - 100) / 2.
    const CASE cases[] = {{0, 0, true},       {598, 0, true},     {600, 0, false},   {-628, 0, true},
                          {-630, 0, false},   {0, -368, true},    {0, -370, false},  {0, 548, true},
                          {0, 550, false}};
    // The pairs sit on either side of the limits. Sideways, 598 puts the tag at x 619 and 600 at
    // 620, -628 at 6 and -630 at 5. In height, -368 gives y 6 and -370 gives 5, 548 gives 464 and
    // 550 gives 465. So x must lie between 5 and 620, and y between 5 and 465, limits excluded.
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        bots_[0]->body->body.pos = {c.x, c.y, 1000.0f};
        DrawOverlayFrame();
        EXPECT_EQ(Count(BOT_OVERLAY_TAG_COLOUR) > 0, c.tag);
    }
}

TEST_F(BotDebug, TheStatusLineNamesTheSituationAndThrottle)
{
    PLAYER_SLOT* bot = bots_[1];
    BOT_STATE& s = gBotStates[bot->index];
    // Speed is measured in the ground plane: 30 and -40 give 50, and the large vertical part must
    // not count.
    bot->body->body.vel = {30.0f, 999.0f, -40.0f};
    // The name holds a two-byte UTF-8 letter, which has to come through unchanged.
    std::strcpy(bot->playerName, "Zo\xC3\xAB");
    struct CASE {
        int32_t throttle;
        const char* label;
    };
    // The last case passes a bare 1, which has to read BRAKE too.
    for (const CASE& c : {CASE{BOT_THROTTLE_GAS, "GAS"}, CASE{BOT_THROTTLE_COAST, "COAST"},
                          CASE{BOT_THROTTLE_BRAKE, "BRAKE"}, CASE{1, "BRAKE"}}) {
        s.lastThrottle = c.throttle;
        const std::string want = "[" + std::to_string(bot->index) + "] Zo\xC3\xAB: CHASE target=0 speed=50 " +
                                 c.label + " path=1/4";
        EXPECT_EQ(FormatBotStatusLine(bot->index), want);
    }
}

TEST_F(BotDebug, TheOverlayPutsBackWhatItChanges)
{
    PlaceReadyStar({0.0f, 0.0f, 2000.0f});
    // The blend and depth values are the opposite of what the overlay's lines use, so one that is
    // not put back shows up.
    DrawState state = gDrawState;
    state.texture = nullptr;
    state.blendEnable = 0;
    state.depthTest = 1;
    state.depthWrite = 1;
    state.fogEnable = 1;
    state.alphaTest = 1;
    state.blendFunction = 0;
    state.stateMode = 7;
    BeginRenderFrame(facade_);
    // Assigned after the frame has begun, so that nothing done at its start can replace the values
    // under test.
    gDrawState = state;
    SetUiPass(true);
    // The two scales differ from each other and from 1, so neither a mix-up nor a plain reset
    // would pass.
    SetTextScale(2.0f, 3.0f);
    DrawBattleBotDebugOverlay();
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.depthTest, 1);
    EXPECT_EQ(gDrawState.depthWrite, 1);
    EXPECT_EQ(gDrawState.fogEnable, 1);
    EXPECT_EQ(gDrawState.alphaTest, 1);
    EXPECT_EQ(gDrawState.blendFunction, 0);
    EXPECT_EQ(gDrawState.stateMode, 7);
    EXPECT_EQ(gUiPass, 1);
    EXPECT_EQ(gMenuFont->scaleX, 2.0f);
    EXPECT_EQ(gMenuFont->scaleY, 3.0f);
    // Drawn again with the other value, since an overlay that always left the UI pass on would
    // have passed the first round.
    SetUiPass(false);
    DrawBattleBotDebugOverlay();
    EXPECT_EQ(gUiPass, 0);
    EndRenderFrame();
    SetTextScale(1.0f, 1.0f);
    // The lines were drawn untextured, alpha-blended, without depth.
    bool lines = false;
    for (const DrawBatch& b : recorder_->batches)
        if (std::any_of(recorder_->vertices.begin() + b.firstVertex,
                        recorder_->vertices.begin() + b.firstVertex + b.vertexCount,
                        [](const DrawVertex& v) { return v.colour == BOT_OVERLAY_STAR_COLOUR; })) {
            lines = true;
            EXPECT_EQ(b.texture, 0u);
            EXPECT_EQ(b.blendMode, BLEND_MODE_ALPHA);
            EXPECT_EQ(b.depthTest, 0);
            EXPECT_EQ(b.depthWrite, 0);
        }
    // Without this the loop would pass with nothing checked if no batch held the marker's colour.
    EXPECT_TRUE(lines);
}

TEST_F(BotDebug, TheTestSwitchRunsItsThreeCommandsAfterTheGraphIsBuilt)
{
    gSplitRaceActive = 1;   // the bots run here
    gOnlineTestRole = "host";
    struct CASE {
        bool variable;
        const char* role;
        int32_t mode, slot;
        bool printed;
    };
    // The switch needs both the variable and a test role. When it runs, the third command decides
    // the final state, mode 3 for all slots; otherwise the values set below stay.
    for (const CASE& c : {CASE{true, "host", 3, -1, true}, CASE{false, "host", 1, 4, false},
                          CASE{true, "", 1, 4, false}}) {
        SCOPED_TRACE(std::string(c.variable ? "set" : "unset") + " '" + c.role + "'");
        if (c.variable) setenv("KESTRUNE_TEST_BOT_DEBUG", "1", 1);
        else unsetenv("KESTRUNE_TEST_BOT_DEBUG");
        gOnlineTestRole = c.role;
        // Neither value is what the three commands end with, so it can be told whether they ran.
        gBotDebugMode = 1;
        gBotDebugSlot = 4;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ResetBattleBots();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        // Unset right after the call, before any assertion can leave the test and pass the
        // variable on to later ones.
        unsetenv("KESTRUNE_TEST_BOT_DEBUG");
        EXPECT_EQ(gBotDebugMode, c.mode);
        EXPECT_EQ(gBotDebugSlot, c.slot);
        // The space after the number keeps "slot 2" from matching a longer number such as 20.
        const size_t paths = out.find("Bot debug: ON, slot 2 ");
        const size_t off = out.find("Bot debug: OFF, slot -1 ");
        const size_t on = out.find("Bot debug: ON, slot -1 ");
        if (!c.printed) {
            EXPECT_EQ(paths, std::string::npos);
            continue;
        }
        ASSERT_NE(paths, std::string::npos) << out;
        ASSERT_NE(off, std::string::npos);
        ASSERT_NE(on, std::string::npos);
        // The order of the replies in the output stands for the order in which the commands ran.
        EXPECT_LT(paths, off);
        EXPECT_LT(off, on);
        EXPECT_GT(gNavNodes.size(), 0u) << "the graph was built";
    }
}

// The overlay drawn through OpenGL over the generated track_16 with three
// bots driving, read back and written with the verification capture. With
// KESTRUNE_TEST_SHOTS set to a folder the frame is written there as
// bot-debug-overlay.bmp.
class BotDebugGl : public kstest::GlRaceFixture {
protected:
    void SetUp() override
    {
        StartGlRace("track_16");
        // The race may not have started, for want of a display. The mode is then neither saved nor
        // changed, and TearDown checks the same flag before restoring it.
        if (!started_) return;
        savedMode_ = gSession.gameMode;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;   // the arena's round, as the host runs it
    }
    void TearDown() override
    {
        if (started_) gSession.gameMode = savedMode_;
        gInOnlineRace = false;
        gOnlineIsHost = false;
        gOnlineSessionActive = false;
        gBotDebugMode = BOT_DEBUG_OFF;
        gBotDebugSlot = -1;
        GlRaceFixture::TearDown();
    }

    int32_t savedMode_ = 0;
};

TEST_F(BotDebugGl, TheOverlayReachesTheScreenOnTrack16)
{
    if (!started_) KS_SKIP_WITHOUT_DISPLAY(reason_);
    const int32_t car = gViewPlayer->car.carInfoIndex;
    for (int i = 0; i < 3; ++i) ASSERT_NE(AddDebugBot(car, -1), nullptr);
    // The bots' graph as the host builds it, then the host's flags.
    gOnlineSessionActive = true;
    gOnlineIsHost = true;
    gInOnlineRace = true;
    // The split flag is set only while the graph is built. It must be cleared before drawing,
    // because the overlay stays away in split-screen.
    gSplitRaceActive = 1;
    // Captured and thrown away, to keep what the reset prints out of the test's output.
    testing::internal::CaptureStderr();
    ResetBattleBots();
    testing::internal::GetCapturedStderr();
    gSplitRaceActive = 0;
    ASSERT_GT(gNavNodes.size(), 0u);
    gBotDebugMode = BOT_DEBUG_ALL;
    for (int i = 0; i < 240; ++i) DrawnWorldFrame();   // past the start countdown: the bots drive
    std::vector<uint8_t> pixels, without;
    ReadFramePixels(facade_, pixels);
    ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    if (const char* folder = std::getenv("KESTRUNE_TEST_SHOTS"); folder && *folder) {
        gCaptureFilePath = std::string(folder) + "/bot-debug-overlay.bmp";
        CaptureFrameToBmp(facade_, false);
        // The capture path is global, so the default is put back for whatever captures next.
        gCaptureFilePath = kDefaultCaptureFilePath;
    }
    // The same view without the overlay.
    gBotDebugMode = BOT_DEBUG_OFF;
    // The world moves on by a frame here, so the two pictures also differ in places the overlay
    // never touched. That is why counts are compared with a margin, not single pixels.
    DrawnWorldFrame();
    ReadFramePixels(facade_, without);
    ASSERT_EQ(without.size(), pixels.size());
    // Counts pixels low in the first channel and high in the next two. The scene may hold such
    // colours itself, so the count without the overlay is subtracted.
    auto cyan = [](const std::vector<uint8_t>& frame) {
        int n = 0;
        for (size_t i = 0; i < frame.size(); i += 4) n += frame[i] < 140 && frame[i + 1] > 150 && frame[i + 2] > 200;
        return n;
    };
    EXPECT_GT(cyan(pixels) - cyan(without), 500) << "the navigation mesh and the header";
}

} // namespace
