// The waiting room, the room options, Show IP and the Battle Tag star notice
// on a hosted room of "Ada" (car0) with a fake wire: three cars (car0 and car1
// rated Rookie, car2 rated Pro). Each case sets the room up and checks what a
// player sees: the items and their colours, the status line, the option
// values and their limits, the Show IP text and the star notice.
#include "online/waiting_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_net_link.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/message_pages.h"
#include "frontend/world/frontend_objects.h"
#include "level/level_table.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/online_text.h"
#include "online/packet_codec.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Item colours: normal, the yellow phase of the blink, the item under the cursor, and an item that
// cannot be chosen. Red and green below belong to the status column of the roster.
constexpr uint32_t kNormal = 0xffebebebu, kYellow = 0xffebeb10u, kOrange = 0xffeb7d20u, kGrey = 0xff464646u;
constexpr uint32_t kRed = 0xffff4040u, kGreen = 0xff40ff40u;

uint64_t gNow = 0;
uint64_t Now() { return gNow; }

RosterEntry Human(uint32_t id, const char* name, const char* car, bool ready = false) {
    RosterEntry entry;
    entry.playerId = id;
    entry.name = name;
    entry.carFolder = car;
    entry.ready = ready;
    return entry;
}

// Everything the room reads is global, so SetUp builds a small world of menu, font, car table,
// catalogue and session, and TearDown puts back what was there. By default the test runs as the
// host Ada, alone in the roster and not ready.
class WaitingRoom : public ::testing::Test {
protected:
    void SetUp() override {
        savedClock_ = gOnlineClock;
        savedSession_ = gSession;
        savedMenu_ = gMenu;
        savedMode_ = gOnlineMode;
        gOnlineClock = Now;
        gNow = 100000;
        InitMenu(gMenu);
        savedDraw_ = gWaitingRoomPage.draw;
        gWaitingRoomPage.draw = nullptr;   // the page's drawing needs the loaded font
        font_.maxCode = 255;
        // Each of the 256 character codes leads to the one glyph, so at scale 1 the width of a
        // text is 14 px times its length.
        font_.glyphIndex.assign(256, 0);
        MENU_GLYPH glyph{};
        glyph.advance = 14;
        font_.glyphs = {glyph};
        savedFont_ = gMenuFont;
        // gMenuFont now points into the fixture, so TearDown has to restore it before the fixture
        // is destroyed.
        gMenuFont = &font_;
        ClearOnlineSessionState();
        ResetLevelTable();
        AllocateCarInfo(3);
        InitCarInfoDefaults(3);
        gCarCatalogue.clear();
        for (int32_t car = 0; car < 3; car++) {
            gCarCatalogue.push_back("cars\\car" + std::to_string(car) + "\\parameters.txt");
            // The files lie in the scratch directory that inData_ makes current, so the
            // catalogue's relative paths lead to them. Each has its own text, so no two cars have
            // equal contents.
            data_.write("cars/car" + std::to_string(car) + "/parameters.txt", "car " + std::to_string(car) + "\n");
            // Rating 0 is Rookie and 4 is Pro, the two ends of the scale the room options offer.
            gCarInfo[car].rating = car < 2 ? 0 : 4;
        }
        gCarInstalled.assign(3, 1);
        gOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gOnlineSessionActive = gOnlineIsHost = true;
        gRoomRules.track = gLevelTable[0].path;
        gRoster = {Human(0, "Ada", "car0")};
        // The link for player 5 exists from the start, but the roster does not list that player.
        // Tests that need Bo add his entry themselves.
        gOnlinePeers = {{31, 5}};
        gCurrentStateEngine = nullptr;
        gWaitingRoomEngine.previous = nullptr;
        gOnlineStatusText.clear();
    }
    void TearDown() override {
        ResetOnlineSession();
        ClearOnlineSessionState();
        gCurrentStateEngine = nullptr;
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // The defaults are written while the table still has its entries; only then is it shrunk
        // to nothing.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        gOnlineClock = savedClock_;
        gSession = savedSession_;
        gMenu = savedMenu_;
        gOnlineMode = savedMode_;
        gShowIpMessage.lookup.reset();
        gMenuFont = savedFont_;
        gWaitingRoomPage.draw = savedDraw_;
    }
    static void Press(int32_t action) { WaitingRoomPageInput(&gMenu, action); }
    // Sets the cursor directly instead of moving it there. Rows are 0 player limit, 1 laps or time
    // limit by game mode, 2 car rating and 3 bots.
    static void Change(int32_t row, int32_t action) {
        gRoomOptionsPage.cursor = row;
        RoomOptionsPageInput(&gMenu, action);
    }

    kstest::ScratchDir data_;
    // Built from data_.path(), so data_ must be declared above it. Members are destroyed in
    // reverse, so this one goes before the directory it refers to.
    kstest::ScopedCurrentDir inData_{data_.path()};
    kstest::FakeNetLink link_;
    OnlineClock savedClock_ = nullptr;
    SESSION_STATE savedSession_{};
    MENU_STATE savedMenu_{};
    int32_t savedMode_ = 0;
    MENU_FONT font_;
    MENU_FONT* savedFont_ = nullptr;
    MENU_PAGE_DRAW savedDraw_ = nullptr;
};

// Other tests use the host's positions by number: 0 Start Race, 1 Ready, 3 Select Car, 6 Close
// session. The client has no Start Race and no Game mode / Track, so the same number means another
// item there.
TEST_F(WaitingRoom, ItemsOfHostAndClient) {
    const std::vector<std::wstring> host = {L"Start Race", L"Ready",   L"Options",      L"Select Car",
                                            L"Game mode / Track", L"Show IP", L"Close session"};
    EXPECT_EQ(WaitingRoomItems(), host);
    gRoster[0].ready = true;
    EXPECT_EQ(WaitingRoomItems()[1], L"Unready");
    gOnlineIsHost = false;
    gOnlineLocal.playerId = 5;
    gRoster.push_back(Human(5, "Bo", "car1"));
    const std::vector<std::wstring> client = {L"Ready", L"Options", L"Select Car", L"Show IP", L"Leave session"};
    EXPECT_EQ(WaitingRoomItems(), client);
}

// The entry is found by player id and not by position, and without an entry the answer is false.
// Another player's flag must not count, which the second and fourth cases check.
TEST_F(WaitingRoom, ReadinessIsTheLocalEntrysFlag) {
    struct Case {
        const char* name;
        std::vector<RosterEntry> roster;
        uint32_t local;
        bool ready;
    } const cases[] = {
        {"empty roster", {}, 0, false},
        {"no entry of ours", {Human(3, "Cy", "car0", true)}, 0, false},
        {"ours ready", {Human(3, "Cy", "car0"), Human(0, "Ada", "car0", true)}, 0, true},
        {"ours not ready, another ready", {Human(3, "Cy", "car0", true), Human(0, "Ada", "car0")}, 0, false},
    };
    for (const Case& c : cases) {
        gRoster = c.roster;
        gOnlineLocal.playerId = c.local;
        EXPECT_EQ(IsLocalPlayerReady(), c.ready) << c.name;
    }
}

TEST_F(WaitingRoom, RoomThatCannotStartGreysStartAndSkipsIt) {
    // State 0 makes Process run the opening of the page, which places the cursor on the first item
    // that can be chosen.
    gWaitingRoomEngine.state = 0;
    gWaitingRoomEngine.Process();
    EXPECT_EQ(gWaitingRoomCursor, 1) << "the cursor starts on Ready";
    EXPECT_EQ(WaitingRoomItemColour(0, gNow), kGrey);
    EXPECT_EQ(WaitingRoomItemColour(1, gNow), kOrange);
    // From 1 the step up would land on 0. That item is grey, so the cursor goes on round the end
    // of the list to 6.
    Press(MENU_HANDLER_UP);
    EXPECT_EQ(gWaitingRoomCursor, 6) << "up from Ready skips Start Race";
    EXPECT_EQ(WaitingRoomItems()[6], L"Close session");
    // From 6 the step wraps to 0, which is skipped in the same way, and ends on 1.
    Press(MENU_HANDLER_DOWN);
    EXPECT_EQ(gWaitingRoomCursor, 1) << "down from the last item skips Start Race too";
    // Ready: the room can start, the cursor may rest on Start Race.
    gRoster[0].ready = true;
    gWaitingRoomEngine.state = 0;
    gWaitingRoomEngine.Process();
    EXPECT_EQ(gWaitingRoomCursor, 0);
    EXPECT_EQ(WaitingRoomItemColour(0, gNow), kOrange);
    // Readiness lost while the cursor is on Start Race: the next frame moves it.
    gRoster[0].ready = false;
    // The state is not set back to 0 here, so this is an ordinary frame: the cursor is checked on
    // each one and not just when the page opens.
    gWaitingRoomEngine.Process();
    EXPECT_EQ(gWaitingRoomCursor, 1);
}

// The item keeps its position when its label changes to Unready, so two presses without moving the
// cursor lead there and back.
TEST_F(WaitingRoom, SelectOnReadyTogglesReadiness) {
    gWaitingRoomCursor = 1;
    Press(MENU_HANDLER_SELECT);
    EXPECT_TRUE(IsLocalPlayerReady());
    Press(MENU_HANDLER_SELECT);
    EXPECT_FALSE(IsLocalPlayerReady());
}

TEST_F(WaitingRoom, CarOutsideTheRoomRatingAsksForAnother) {
    gRoomRules.carRating = 4;   // Pro; car0 is Rookie
    uint32_t colour = 0;
    EXPECT_EQ(RosterStatusText(gRoster[0], &colour), "Rating!");
    EXPECT_EQ(colour, kRed);
    EXPECT_EQ(WaitingRoomStatusLine(), "Select a car matching the room rating");
    // The cursor must be away from Select Car, item 3, because the cursor's orange wins over the
    // blink.
    gWaitingRoomCursor = 1;
    // The blink changes every 500 ms: 100000 / 500 = 200 is even and gives yellow, 100500 / 500 =
    // 201 is odd and gives the normal colour.
    gNow = 100000;   // an even half second: yellow
    EXPECT_EQ(WaitingRoomItemColour(3, gNow), kYellow);
    gNow = 100500;
    EXPECT_EQ(WaitingRoomItemColour(3, gNow), kNormal);
    gWaitingRoomCursor = 3;
    EXPECT_EQ(WaitingRoomItemColour(3, 100000), kOrange) << "under the cursor it does not blink";
    // car2 is rated 4 like the room. The clock value is the one that gave yellow before, so the
    // normal colour now means the blink has stopped.
    gRoster[0].carFolder = "car2";
    gWaitingRoomCursor = 1;
    EXPECT_EQ(WaitingRoomItemColour(3, 100000), kNormal);
    gRoster[0].ready = true;
    // The rating is checked before readiness, so "Ready" can appear only now that the car fits the
    // room.
    EXPECT_EQ(RosterStatusText(gRoster[0], &colour), "Ready");
    EXPECT_EQ(colour, kGreen);
}

// The room track's picture is the texture of the page the track screen shows,
// one untinted opaque 88 x 66 quad in the info panel, left of the rules.
TEST_F(WaitingRoom, TheInfoPanelShowsTheTrackScreensPicture) {
    struct Quad {
        // The bounds start inside out, so the first vertex replaces all four of them. If nothing
        // was drawn, count stays 0 and the bounds mean nothing.
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        uint32_t colour = 0;
        int32_t blend = -1;
        int count = 0;
    };
    // Gathers what the frame drew with one texture. count is the number of batches, the bounds
    // cover all their vertices, and colour is that of the last vertex seen.
    const auto picture = [](uint32_t textureId) {
        Quad quad;
        for (const DrawBatch& b : gFrameBatches) {
            if (b.texture != textureId) continue;
            quad.count++;
            quad.blend = b.blendMode;
            for (uint32_t k = 0; k < b.vertexCount; k++) {
                // Vertices of all batches share one array, so k counts from the batch's own first
                // vertex.
                const DrawVertex& v = gFrameVertices[b.firstVertex + k];
                quad.left = std::min(quad.left, v.x);
                quad.right = std::max(quad.right, v.x);
                quad.top = std::min(quad.top, v.y);
                quad.bottom = std::max(quad.bottom, v.y);
                quad.colour = v.colour;
            }
        }
        return quad;
    };
    const int32_t savedPage = gTrackScreenPage;
    // The fixture does not save these globals, so the test does, and it must put them back at its
    // end.
    const TEXTURE_PAGE saved89 = gTexturePages[89], saved90 = gTexturePages[90];
    const float savedAspect = gAspectScale;
    gAspectScale = 1.0f;
    TextureHandle shown{}, other{};
    shown.id = 4711;
    shown.width = shown.height = 256;
    shown.references = 1;
    other = shown;
    other.id = 4712;
    // Both pages hold a texture, and only gTrackScreenPage tells them apart. A picture taken from
    // a fixed page would show up under the other id.
    gTexturePages[89].texture = &other;
    gTexturePages[90].texture = &shown;
    gTrackScreenPage = 90;
    TextureHandle atlas{};
    atlas.id = 4700;
    atlas.width = atlas.height = 64;
    atlas.references = 1;
    font_.texture = &atlas;   // the text draws against it
    // Text is batched in quads of four vertices, so the buffer needs four places for each quad a
    // batch can hold.
    font_.vertices.assign(4 * TEXT_BATCH_QUADS, DrawVertex{});
    gMenu.x = 0.0f;
    gMenu.y = 0.0f;

    float widest = 0.0f;
    for (const std::wstring& item : WaitingRoomItems()) widest = std::max(widest, OnlineTextWidth(item));
    // The panel ends at x = 624 and is at least 228 wide, or 40 wider than the widest item. With
    // items up to 188 px it starts at 624 - 228 = 396; longer items move it further left.
    const float infoX = 624.0f - std::max(228.0f, widest + 40.0f);
    const DrawState drawState = gDrawState;
    gFrameBatches.clear();
    gFrameVertices.clear();
    DrawWaitingRoomPage(&gMenu, &gWaitingRoomPage);
    const Quad quad = picture(shown.id);
    EXPECT_EQ(quad.count, 1);
    EXPECT_EQ(picture(other.id).count, 0) << "only the page the track screen shows";
    // The position is rounded down to a whole pixel and then shifted by half a pixel. A panel at
    // 396 would put the left edge at 405.5; the top edge is 115.5.
    EXPECT_FLOAT_EQ(quad.left, std::floor(infoX + 10.0f) - 0.5f);
    EXPECT_FLOAT_EQ(quad.top, 90.0f + 26.0f - 0.5f);
    EXPECT_FLOAT_EQ(quad.right - quad.left, 88.0f);
    EXPECT_FLOAT_EQ(quad.bottom - quad.top, 66.0f);
    EXPECT_EQ(quad.colour, 0xffffffffu);
    EXPECT_EQ(quad.blend, BLEND_MODE_OPAQUE);
    // Blending and fog are switched on because the picture is drawn opaque. If the function left
    // its own settings behind, the checks below would see them.
    gDrawState.blendEnable = 1;
    gDrawState.fogEnable = 1;
    const DrawState before = gDrawState;
    DrawRoomTrackPicture(100.0f, 100.0f);
    EXPECT_EQ(gDrawState.texture, before.texture) << "the draw state is restored";
    EXPECT_EQ(gDrawState.blendEnable, 1);
    EXPECT_EQ(gDrawState.fogEnable, 1);
    gDrawState = drawState;

    // An empty page draws no picture.
    gTexturePages[90].texture = nullptr;
    gFrameBatches.clear();
    gFrameVertices.clear();
    DrawWaitingRoomPage(&gMenu, &gWaitingRoomPage);
    EXPECT_EQ(picture(shown.id).count, 0);

    // The atlas and both picture textures are locals of this test, so no batch, page or font may
    // refer to them after it returns.
    gFrameBatches.clear();
    gFrameVertices.clear();
    font_.texture = nullptr;
    gTexturePages[89] = saved89;
    gTexturePages[90] = saved90;
    gTrackScreenPage = savedPage;
    gAspectScale = savedAspect;
}

// The font of the fixture advances 14 px a character: ten fit in 140 px.
TEST_F(WaitingRoom, StatusTextsWrapAtTheLastSpaceThatFits) {
    // Widths depend on the global text scale. At 1 a character is 14 px, and the limit of 140 px
    // is exactly ten characters.
    SetTextScale(1.0f, 1.0f);
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"one two three four", {"one two", "three four"}},
        {"abcdefghijklmno", {"abcdefghij", "klmno"}},   // a word wider than a line is cut
        {"short\nnext line", {"short", "next line"}},
        {"", {""}},
    };
    // An empty text gives one empty line, not an empty list, and a line feed always starts a new
    // line.
    for (const Case& c : cases) EXPECT_EQ(WrapOnlineText(c.text, 140.0f), c.lines) << c.text;
}

// Messages about the normal course of a session give an empty line. Refusals the player has to
// know about pass through unchanged.
TEST_F(WaitingRoom, StatusLineHidesRoutineTexts) {
    struct Case {
        const char* status;
        const char* shown;
    } const cases[] = {
        {"Room options updated", ""},
        {"Hosting on UDP port 1997", ""},
        {"Connected", ""},
        {"Race running", ""},
        {"Waiting for players to load", ""},
        {"A player left. The race continues.", ""},
        {"No AI cars available for this rating", "No AI cars available for this rating"},
        {"Only the host can start a race.", "Only the host can start a race."},
    };
    for (const Case& c : cases) {
        gOnlineStatusText = c.status;
        EXPECT_EQ(WaitingRoomStatusLine(), c.shown) << c.status;
    }
}

// The step is 30 seconds and the lower end is 30 in Battle Tag. The upper end depends on the mode:
// 120 stays at 120 in Battle Tag but goes to 150 in the Stunt Arena, which stops at 300.
TEST_F(WaitingRoom, TimeLimitStopsPerMode) {
    struct Case {
        int32_t mode;
        uint32_t before;
        int32_t action;
        uint32_t after;
        const char* shown;
    } const cases[] = {
        {ONLINE_MODE_BATTLE_TAG, 120, MENU_HANDLER_RIGHT, 120, "2:00"},
        {ONLINE_MODE_STUNT_ARENA, 120, MENU_HANDLER_RIGHT, 150, "2:30"},
        {ONLINE_MODE_STUNT_ARENA, 300, MENU_HANDLER_RIGHT, 300, "5:00"},
        {ONLINE_MODE_BATTLE_TAG, 30, MENU_HANDLER_LEFT, 30, "0:30"},
        {ONLINE_MODE_BATTLE_TAG, 120, MENU_HANDLER_LEFT, 90, "1:30"},
    };
    for (const Case& c : cases) {
        gOnlineMode = c.mode;
        gRoomRules.timeLimitSeconds = c.before;
        // In these two modes row 1 is the time limit; in the single race of the fixture it holds
        // the laps.
        Change(1, c.action);
        EXPECT_EQ(gRoomRules.timeLimitSeconds, c.after) << c.mode << " " << c.before;
        EXPECT_EQ(RoomOptionValueText(1), c.shown) << c.mode << " " << c.before;
    }
}

TEST_F(WaitingRoom, PlayerLimitStopsAtHumansAndSixteen) {
    // Ada and Bo make two humans, and the limit may not fall below the number already in the room.
    gRoster.push_back(Human(5, "Bo", "car1"));
    gRoomRules.playerLimit = 2;
    Change(0, MENU_HANDLER_LEFT);
    EXPECT_EQ(gRoomRules.playerLimit, 2u);
    gRoomRules.playerLimit = 16;
    Change(0, MENU_HANDLER_RIGHT);
    EXPECT_EQ(gRoomRules.playerLimit, 16u);
    Change(0, MENU_HANDLER_LEFT);
    EXPECT_EQ(RoomOptionValueText(0), "15");
    // A client changes nothing.
    gOnlineIsHost = false;
    // The same key that took the host from 16 to 15 leaves the value alone on a client.
    Change(0, MENU_HANDLER_LEFT);
    EXPECT_EQ(gRoomRules.playerLimit, 15u);
}

// Laps run from 1 to 99 and the rating from -1, which means any car, to 4. At an end the value
// stays where it is instead of going round.
TEST_F(WaitingRoom, LapsAndRatingStopAtTheirEnds) {
    struct Case {
        int32_t row, action;
        int32_t before, after;
        const char* shown;
    } const cases[] = {
        {1, MENU_HANDLER_LEFT, 1, 1, "1"},     {1, MENU_HANDLER_RIGHT, 99, 99, "99"},
        {1, MENU_HANDLER_RIGHT, 3, 4, "4"},    {2, MENU_HANDLER_LEFT, -1, -1, "Any"},
        {2, MENU_HANDLER_RIGHT, -1, 0, "Rookie"}, {2, MENU_HANDLER_RIGHT, 4, 4, "Pro"},
    };
    for (const Case& c : cases) {
        // A reference, so the case writes its start value into the rule itself and reads the
        // result back from the same place.
        int32_t& value = c.row == 1 ? gRoomRules.laps : gRoomRules.carRating;
        value = c.before;
        Change(c.row, c.action);
        EXPECT_EQ(value, c.after) << c.row << " " << c.before;
        EXPECT_EQ(RoomOptionValueText(c.row), c.shown) << c.row << " " << c.before;
    }
    // The row is the same as before, but in a championship the key has no effect on it.
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gRoomRules.laps = 3;
    Change(1, MENU_HANDLER_RIGHT);
    EXPECT_EQ(gRoomRules.laps, 3) << "the cup fixes the laps";
}

TEST_F(WaitingRoom, RefusedBotsReachTheStatusLine) {
    // With no car open to the AI the bots cannot be switched on. The option stays off and the
    // reason goes to the status text, which the status line shows because it is no routine
    // message.
    for (int32_t car = 0; car < 3; car++) GetCarInfoExt(car)->cpuSelectable = 0;
    Change(3, MENU_HANDLER_RIGHT);   // no car is an AI car
    EXPECT_FALSE(gOnlineBotsEnabled);
    EXPECT_EQ(gOnlineStatusText, "No AI cars available for this rating");
    EXPECT_EQ(WaitingRoomStatusLine(), "No AI cars available for this rating");
    for (int32_t car = 0; car < 3; car++) GetCarInfoExt(car)->cpuSelectable = 1;
    Change(3, MENU_HANDLER_LEFT);
    EXPECT_TRUE(gOnlineBotsEnabled) << "left toggles too";
    EXPECT_EQ(RoomOptionValueText(3), "On");
}

TEST_F(WaitingRoom, ShowIpRestartsItsLookup) {
    // Must stay in place until both lookups have ended, because their threads read it. Declared
    // first, it is also destroyed last among the locals.
    kstest::ScopedEnv env{{"KESTRUNE_IP_LOOKUP_URL", "http://127.0.0.1:9/ip"}};
    OpenShowIpMessage();
    // Keeps the first lookup alive after the second opening has replaced it, so that its end can
    // be awaited below.
    const auto first = gShowIpMessage.lookup;
    EXPECT_EQ(gShowIpMessage.body, L"Public IP: Loading...\nLocal IP: Loading...\nPort: 1997");
    OpenShowIpMessage();
    EXPECT_NE(gShowIpMessage.lookup, first) << "a new opening starts a new lookup";
    EXPECT_EQ(gShowIpMessage.body, L"Public IP: Loading...\nLocal IP: Loading...\nPort: 1997");
    // Both threads read the setting: they end (refused on loopback) before it goes.
    for (const auto& lookup : {first, gShowIpMessage.lookup}) {
        // Waits at most 500 times 10 ms, about five seconds, for each lookup, so a hanging thread
        // fails the check below instead of blocking the test run.
        for (int i = 0; i < 500; i++) {
            {
                // The lock ends with this inner block. If it were held during the sleep, the
                // lookup's thread could hardly get in to store its result.
                const std::lock_guard<std::mutex> hold(lookup->mutex);
                if (lookup->publicAddress != L"Loading...") break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        // rfind with position 0 looks only at the start, so this asks for a prefix and allows a
        // reason after the word.
        EXPECT_EQ(lookup->publicAddress.rfind(L"Unavailable", 0), 0u);
    }
    // The frame's text follows whatever the lookup holds.
    auto record = std::make_shared<ks_online::IpLookup>();
    record->publicAddress = L"198.51.100.4";
    record->localAddress = L"Unavailable";
    gShowIpMessage.lookup = record;
    gShowIpMessage.RefreshText();
    EXPECT_EQ(std::wstring(gShowIpMessage.text), L"Public IP: 198.51.100.4\nLocal IP: Unavailable\nPort: 1997");
    EXPECT_STREQ(gShowIpMessage.GetTitle(), L"Show IP");
    gCurrentStateEngine = nullptr;
}

TEST_F(WaitingRoom, LeaveQuestionAsksHostAndClient) {
    AskLeaveSession();
    // State 6 is the engine waiting for the answer, and gLeaveQuestionPending tells that the open
    // message box belongs to this question.
    EXPECT_TRUE(gLeaveQuestionPending);
    EXPECT_EQ(gWaitingRoomEngine.state, 6);
    EXPECT_STREQ(gMessageBox.text, L"Close the session for all players?");
    EXPECT_EQ(gMessageBox.confirmPrompt[0], L'\u0080');
    EXPECT_EQ(gMessageBox.cancelPrompt[0], L'\u0081');
    // Cancelled: the room stays.
    gMessageBox.status = -1;
    gWaitingRoomEngine.Process();
    EXPECT_FALSE(gLeaveQuestionPending);
    EXPECT_TRUE(gOnlineSessionActive);
    gOnlineIsHost = false;
    AskLeaveSession();
    EXPECT_STREQ(gMessageBox.text, L"Leave this session?");
    gMessageBox.status = 1;
    gWaitingRoomEngine.Process();
    EXPECT_FALSE(gOnlineSessionActive) << "confirmed: the session is reset";
}

// Adds a two-player Battle Tag race to the room: slot 0 for Ada and slot 1 for Bo. The star is a
// global pointer whose owner field names the slot that holds it.
class StarNoticeTest : public WaitingRoom {
protected:
    void SetUp() override {
        WaitingRoom::SetUp();
        savedStar_ = gBattleStarObject;
        for (int i = 0; i < 2; i++) savedSlots_[i] = gPlayerSlots[i];
        gRoster.push_back(Human(5, "Bo", "car1"));
        for (int i = 0; i < 2; i++) {
            gPlayerSlots[i].type = PLAYER_LOCAL;
            // Both slots share one body, as the notice needs an occupied slot and not a position.
            gPlayerSlots[i].body = &body_;
            gPlayerSlots[i].index = i;
        }
        std::snprintf(gPlayerSlots[1].playerName, PLAYER_NAME_SIZE, "Bo");
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gSession.paused = 0;
        // The notice remembers the last holder and the time of the capture, so it has to be reset
        // before and after each test.
        gStarNotice.Reset();
    }
    void TearDown() override {
        // The star and the slots may point at members of this fixture, so they are put back before
        // those are destroyed, and ahead of the base class's own TearDown.
        gBattleStarObject = savedStar_;
        for (int i = 0; i < 2; i++) gPlayerSlots[i] = savedSlots_[i];
        gStarNotice.Reset();
        WaitingRoom::TearDown();
    }
    WORLD_OBJECT* savedStar_ = nullptr;
    PLAYER_SLOT savedSlots_[2]{};
    WORLD_OBJECT body_{};
    WORLD_OBJECT star_{};
};

TEST_F(StarNoticeTest, NewHolderForThreeSecondsFreeStarAlways) {
    // A null star object stands for the star lying free. That notice has no time limit, as the
    // jump of 60 seconds shows.
    gBattleStarObject = nullptr;
    std::string name;
    EXPECT_EQ(StarNoticeText(&name), "Find the star!");
    gNow += 60000;
    EXPECT_EQ(StarNoticeText(&name), "Find the star!") << "for as long as it lies free";
    gBattleStarObject = &star_;
    star_.owner = &gPlayerSlots[1];
    EXPECT_EQ(StarNoticeText(&name), "Bo captured the star!");
    EXPECT_EQ(name, "Bo");
    // The capture was seen at 160000. The text still stands at 162999 and is gone at 163000, so
    // the three seconds exclude their last millisecond.
    gNow += 2999;
    EXPECT_EQ(StarNoticeText(&name), "Bo captured the star!");
    gNow += 1;
    EXPECT_EQ(StarNoticeText(&name), "") << "3000 ms after the capture";
    // A change of owner starts a new notice at once, though the clock has not moved. For the local
    // player the text names nobody, and name is emptied instead of keeping "Bo".
    star_.owner = &gPlayerSlots[0];
    EXPECT_EQ(StarNoticeText(&name), "Star captured!");
    EXPECT_EQ(name, "");
    // The new notice is still within its three seconds, so only the pause can hide it here, and
    // only the game mode in the check after it.
    gSession.paused = 1;
    EXPECT_EQ(StarNoticeText(&name), "") << "not while paused";
    gSession.paused = 0;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    EXPECT_EQ(StarNoticeText(&name), "") << "Battle Tag only";
}

} // namespace
