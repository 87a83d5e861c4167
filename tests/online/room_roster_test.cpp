/*
 * Checks how the host fills a room with bots, makes names printable and decides that a race may
 * start, and how the RoomState message is written, read and refused. The cases change the global
 * roster, rules, cups and car tables, call a function and read the same globals back, so the
 * fixture saves and restores what it overwrites. Message cases use bytes from
 * WriteRoomStateMessage or from RoomFields and pass them to Read, which takes the header and then
 * the body. Refusals come as exceptions that ErrorOf turns into text, and the room must then be as
 * it was before.
 */
#include "online/room_roster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cup_file.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_table.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "test_support.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// Ten cars over five ratings give two cars to each rating, such as 2 and 7 for rating 2. The
// rating cases count on this.
constexpr int32_t kCars = 10;

// Returns the message of a std::runtime_error, or a fixed text when nothing is thrown, so a table
// can list accepted and refused input alike. An exception of another type is not caught here and
// fails the test.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Ten installed cars "car0".."car9", CPU-selectable, rating = id mod 5; the
// host drives car 3 ("Ada") in an open session of eight places.
class OnlineRoster : public ::testing::Test {
protected:
    void SetUp() override {
        // The player records and cups are copied before anything below writes to them, because
        // TearDown puts back exactly these bytes.
        std::memcpy(players_, gLocalPlayers, sizeof players_);
        std::memcpy(cups_, gCups, sizeof cups_);
        ClearOnlineSessionState();
        ResetLevelTable();
        // The table has to be sized before the defaults and the loop below write to its entries.
        AllocateCarInfo(kCars);
        InitCarInfoDefaults(kCars);
        gCarCatalogue.clear();
        for (int32_t car = 0; car < kCars; car++) {
            gCarCatalogue.push_back("cars\\car" + std::to_string(car) + "\\parameters.txt");
            gCarInfo[car].selectable = 1;
            gCarInfo[car].rating = car % 5;
            GetCarInfoExt(car)->cpuSelectable = 1;
        }
        gCarInstalled.assign(kCars, 1);
        gSelectedCar = 3;
        std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Ada");
        gOnlineIsHost = gOnlineSessionActive = true;
        gOnlineBotsEnabled = true;
        gOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gRoomRules.track = gLevelTable[0].path;
        gRoster = {MakeLocalRosterEntry()};
        // A fixed seed makes the bots' random choices the same on every run, whichever tests ran
        // before.
        ks::gGameplayRandom.Seed(99);
    }
    void TearDown() override {
        ClearOnlineSessionState();
        gOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gCarCatalogue.clear();
        gCarInstalled.clear();
        // The defaults are written while the table still has its entries, before the next call
        // sizes it to none.
        InitCarInfoDefaults(gCarCount);
        AllocateCarInfo(0);
        gSelectedCar = selectedCar_;
        std::memcpy(gLocalPlayers, players_, sizeof players_);
        ks::gGameplayRandom.state = gameplay_;
        std::memcpy(gCups, cups_, sizeof cups_);
    }

    // Counts the human's entry along with the bots, so the sum of the counts is the size of the
    // roster.
    static std::map<std::string, int> CarUses() {
        std::map<std::string, int> uses;
        for (const RosterEntry& entry : gRoster) uses[entry.carFolder]++;
        return uses;
    }

private:
    // This and gameplay_ are read when the fixture object is built, which is before SetUp changes
    // the selected car and seeds the generator.
    int32_t selectedCar_ = gSelectedCar;
    LOCAL_PLAYER_RECORD players_[4];
    uint32_t gameplay_ = ks::gGameplayRandom.state;
    CUP cups_[6];
};

} // namespace

TEST_F(OnlineRoster, SevenBotsFillARoomOfEight) {
    // The host's entry takes one of the eight places, which leaves seven for bots.
    RefillRoomBots(false);
    ASSERT_EQ(gRoster.size(), 8u);
    EXPECT_EQ(gRoster[0].name, "Ada");
    EXPECT_EQ(gRoster[0].carFolder, "car3");
    for (uint32_t n = 0; n < 7; n++) {
        const RosterEntry& bot = gRoster[1 + n];
        // Bot ids run on from kRoomBotIdBase without gaps, in roster order.
        EXPECT_EQ(bot.playerId, kRoomBotIdBase + n);
        EXPECT_EQ(bot.name.rfind("[BOT] ", 0), 0u);
        EXPECT_LE(bot.name.size(), 15u);
        EXPECT_TRUE(bot.ready && bot.bot && !bot.loaded);
        EXPECT_EQ(bot.skin, 0);
    }
    // The prefix takes 6 characters and a name may have 15, so a nickname longer than 9 would
    // break the limit checked above.
    for (int n = 0; n < 15; n++) EXPECT_LE(std::strlen(kRoomBotNicknames[n]), 9u) << kRoomBotNicknames[n];
}

TEST_F(OnlineRoster, BotsSpreadOverTheAllowedCars) {
    // Rating 1 allows cars 1 and 6; rating 3 (the host's car 3) cars 3 and 8.
    // Three cars: make rating 3 hold car 3, 8 and one more.
    gCarInfo[5].rating = 3;
    gRoomRules.carRating = 3;
    // Six entries over cars 3, 5 and 8 come to two each only if the host's car 3 is counted as a
    // use. Spreading the five bots by themselves could put three entries on one car.
    gRoomRules.playerLimit = 6;   // the human and five bots
    RefillRoomBots(false);
    ASSERT_EQ(gRoster.size(), 6u);
    const std::map<std::string, int> uses = CarUses();
    ASSERT_EQ(uses.size(), 3u);
    for (const auto& [car, count] : uses) EXPECT_EQ(count, 2) << car;   // the human's car counts
}

TEST_F(OnlineRoster, RefillKeepsOrReshufflesTheBots) {
    RefillRoomBots(false);
    // A skin number other than 0 marks each bot, so a refill that rebuilt the bots would show even
    // if it happened to pick the same cars.
    for (size_t i = 1; i < gRoster.size(); i++) gRoster[i].skin = int32_t(i);
    const std::vector<RosterEntry> before = gRoster;
    RefillRoomBots(false);
    ASSERT_EQ(gRoster.size(), before.size());
    for (size_t i = 1; i < gRoster.size(); i++) {
        EXPECT_EQ(gRoster[i].carFolder, before[i].carFolder);
        EXPECT_EQ(gRoster[i].skin, before[i].skin);
    }
    // A rating change: every bot's car fits the new rating, and skins restart.
    gRoomRules.carRating = 2;
    RefillRoomBots(false);
    for (size_t i = 1; i < gRoster.size(); i++) {
        EXPECT_TRUE(gRoster[i].carFolder == "car2" || gRoster[i].carFolder == "car7") << gRoster[i].carFolder;
        EXPECT_EQ(gRoster[i].skin, 0);
    }
    // Bots off: only the humans stay.
    gOnlineBotsEnabled = false;
    RefillRoomBots(false);
    ASSERT_EQ(gRoster.size(), 1u);
    EXPECT_FALSE(gRoster[0].bot);
}

TEST_F(OnlineRoster, NoCarForTheRatingRemovesTheBots) {
    // The room gets its bots first, so that the failing refill below has something to remove.
    RefillRoomBots(false);
    for (int32_t car = 0; car < kCars; car++)
        if (gCarInfo[car].rating == 4) GetCarInfoExt(car)->cpuSelectable = 0;
    gRoomRules.carRating = 4;
    // The refill reports the missing cars and still leaves a usable roster: the bots are gone by
    // the time the exception arrives and the human stays.
    EXPECT_EQ(ErrorOf([] { RefillRoomBots(false); }), "No AI cars available for this rating");
    ASSERT_EQ(gRoster.size(), 1u);
}

TEST_F(OnlineRoster, LocalNamesAreCutAndMadePrintable) {
    // The literal is split before "e-de" because a hex escape takes in every hex digit that
    // follows, and the e would become part of it.
    const std::string accented = "\xC3\x89lodie-\xC3\xA9t\xC3\xA9-\tlongue-ann\xC3\xA9" "e-de-course!!";
    ASSERT_GE(accented.size(), 40u);
    const std::string name = MakePrintableName(accented, 15);
    // Each two-byte letter gives one question mark, not two, and so does the tab. The limit of 15
    // therefore counts characters after the replacement, not bytes of the input.
    EXPECT_EQ(name, "?lodie-?t?-?lon");
    EXPECT_EQ(MakePrintableName("Caf\xE9", 15), "Caf?");   // a lone code-page byte
    EXPECT_EQ(MakePrintableName(std::string(70, 'r'), 64), std::string(64, 'r'));

    // The client accepts the entry such a name makes.
    RosterEntry entry = gRoster[0];
    entry.name = name;
    PacketWriter writer;
    WriteRosterEntry(writer, entry);
    PacketReader reader(writer.Bytes());
    // The reader must take the cut name unchanged, or a host with a long or accented name could
    // not be listed by its clients.
    EXPECT_EQ(ReadRosterEntry(reader).name, name);

    // An empty name is replaced by a default, so the entry always has something to show.
    gLocalPlayers[0].name[0] = 0;
    EXPECT_EQ(MakeLocalRosterEntry().name, "Player");
}

TEST_F(OnlineRoster, StartNeedsValidCarsAndOneReady) {
    RefillRoomBots(false);
    EXPECT_TRUE(CanStartOnlineRace());   // the bots are ready
    gRoomRules.carRating = 0;            // the host's car 3 no longer fits
    EXPECT_FALSE(CanStartOnlineRace());
    // Lifts the rating limit again, so that the last refusal can only come from the race already
    // running.
    gRoomRules.carRating = -1;
    gInOnlineRace = true;
    EXPECT_FALSE(CanStartOnlineRace());
}

// --- RoomState ------------------------------------------------------------------------------

namespace {

// The fields of one RoomState, written in order as a host would.
struct RoomFields {
    std::string track = gLevelTable[0].path;
    uint32_t laps = 3, handling = 1;
    uint8_t mirror = 1, reverse = 0, pickups = 1;
    std::string roomName = "Friday";
    uint32_t limit = 8, mode = 0, cup = 1;
    std::string custom;
    uint32_t round = 0;
    uint8_t finished = 0;
    uint32_t time = 120, rating = 3;
    uint8_t bots = 1;
    std::vector<RosterEntry> entries;
    std::vector<uint32_t> points;
    int32_t countOverride = -1;

    // The order and width of these writes are the message layout that ReadRoomState expects;
    // moving one shifts every field after it.
    std::vector<uint8_t> Bytes() const {
        PacketWriter w = BeginOnlineMessage(MSG_ROOM_STATE);
        w.PutString(track);
        w.PutU32(laps);
        w.PutU32(handling);
        w.PutU8(mirror);
        w.PutU8(reverse);
        w.PutU8(pickups);
        w.PutString(roomName);
        w.PutU32(limit);
        w.PutU32(mode);
        w.PutU32(cup);
        w.PutString(custom);
        w.PutU32(round);
        w.PutU8(finished);
        w.PutU32(time);
        w.PutU32(rating);
        w.PutU8(bots);
        w.PutU32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); i++) {
            WriteRosterEntry(w, entries[i]);
            // Points follow each entry directly rather than forming a list of their own. Entries
            // without a given value send 0.
            w.PutU32(i < points.size() ? points[i] : 0);
        }
        return w.Bytes();
    }
};

// ReadRoomState starts at the body, so the header must be read off first. Exceptions pass through
// to the caller, where ErrorOf collects them.
void Read(const std::vector<uint8_t>& bytes) {
    PacketReader reader(bytes);
    ReadOnlineHeader(reader);
    ReadRoomState(reader);
}

} // namespace

TEST_F(OnlineRoster, RoomStateRoundTrips) {
    // The round set below is 2, and a reader refuses a round that is not below the cup's round
    // count, so cup 1 needs at least three.
    gCups[1].roundCount = 4;
    RefillRoomBots(false);
    gRoomRules.laps = 7;
    gRoomRules.handlingMode = 2;
    gRoomRules.mirror = true;
    gOnlineLocal.reverse = true;
    gRoomRules.pickups = false;
    gRoomRules.roomName = "Friday night";
    gRoomRules.playerLimit = 8;
    gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gRoomRules.cupIndex = 1;
    gOnlineChampionship.round = 2;
    gOnlineChampionship.finished = true;
    gRoomRules.timeLimitSeconds = 90;
    gRoomRules.carRating = -1;
    gOnlinePoints[kRoomBotIdBase + 1] = 17;
    // The roster and the message are both taken before the state is cleared; afterwards these
    // copies are the only record of what was sent.
    const std::vector<RosterEntry> roster = gRoster;
    const PacketWriter message = WriteRoomStateMessage();

    // A client with another room takes every field.
    ClearOnlineSessionState();
    // Set to another mode than the one sent, so the check for the championship mode passes only if
    // the message changed it.
    gOnlineMode = ONLINE_MODE_SINGLE_RACE;
    Read(message.Bytes());
    EXPECT_EQ(gRoomRules.track, gLevelTable[0].path);
    EXPECT_EQ(gRoomRules.laps, 7);
    EXPECT_EQ(gRoomRules.handlingMode, 2);
    EXPECT_TRUE(gRoomRules.mirror && gOnlineLocal.reverse && !gRoomRules.pickups);
    EXPECT_EQ(gRoomRules.roomName, "Friday night");
    EXPECT_EQ(gRoomRules.playerLimit, 8u);
    EXPECT_EQ(gOnlineMode, ONLINE_MODE_CHAMPIONSHIP);
    EXPECT_EQ(gRoomRules.cupIndex, 1);
    EXPECT_EQ(gOnlineChampionship.round, 2);
    EXPECT_TRUE(gOnlineChampionship.finished);
    EXPECT_EQ(gRoomRules.timeLimitSeconds, 90u);
    EXPECT_EQ(gRoomRules.carRating, -1);   // sent as 0
    EXPECT_TRUE(gOnlineBotsEnabled);
    EXPECT_EQ(gOnlinePoints[kRoomBotIdBase + 1], 17);
    ASSERT_EQ(gRoster.size(), roster.size());
    for (size_t i = 0; i < roster.size(); i++) {
        EXPECT_EQ(gRoster[i].playerId, roster[i].playerId);
        EXPECT_EQ(gRoster[i].name, roster[i].name);
        EXPECT_EQ(gRoster[i].carFolder, roster[i].carFolder);
        EXPECT_EQ(gRoster[i].bot, roster[i].bot);
    }
    EXPECT_EQ(gOnlineStatusText, "Connected");
}

TEST_F(OnlineRoster, RoomStateRefusals) {
    // Round 0 of the default message must be valid, and round 4 must be the first that is not.
    gCups[1].roundCount = 4;
    RosterEntry host = gRoster[0];
    RosterEntry other = host;
    other.playerId = 5;
    // Starts from a message that is accepted and changes one thing, so each refusal has a single
    // cause. The two entries may share a car; only their ids must differ.
    const auto with = [&](const std::function<void(RoomFields&)>& change) {
        RoomFields fields;
        fields.entries = {host, other};
        change(fields);
        return fields.Bytes();
    };
    // A time of 135 is refused even in mode 2, which takes 150, so the check is more than an upper
    // limit. The cup and round cases leave the mode at 0, which shows that both are checked
    // outside a championship too.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"time 150 in Single Race", with([](RoomFields& f) { f.time = 150; }), "Invalid room settings"},
        {"time 150 in Stunt Arena", with([](RoomFields& f) { f.time = 150, f.mode = 2; }), "(no error)"},
        {"time 135", with([](RoomFields& f) { f.time = 135, f.mode = 2; }), "Invalid room settings"},
        {"laps 0", with([](RoomFields& f) { f.laps = 0; }), "Invalid room settings"},
        {"laps 100", with([](RoomFields& f) { f.laps = 100; }), "Invalid room settings"},
        {"no entries", with([](RoomFields& f) { f.entries.clear(); }), "Invalid room settings"},
        {"more entries than places", with([](RoomFields& f) { f.limit = 1; }), "Invalid room settings"},
        {"limit 17", with([](RoomFields& f) { f.limit = 17; }), "Invalid room settings"},
        {"rating 6", with([](RoomFields& f) { f.rating = 6; }), "Invalid room settings"},
        {"cup 6", with([](RoomFields& f) { f.cup = 6; }), "Invalid room settings"},
        {"round at the count", with([](RoomFields& f) { f.round = 4; }), "Invalid room settings"},
        {"handling 4", with([](RoomFields& f) { f.handling = 4; }), "Invalid room settings"},
        {"duplicate id", with([&](RoomFields& f) { f.entries[1].playerId = host.playerId; }), "Duplicate player ID"},
        {"custom text with cup 1", with([](RoomFields& f) { f.custom = "KTCUP 2 x"; }),
         "Unexpected custom championship"},
        {"missing track", with([](RoomFields& f) { f.track = "levels\\elsewhere"; }),
         "Missing track: levels\\elsewhere"},
        {"a missing car", with([](RoomFields& f) { f.entries[1].carFolder = "zeppo"; }), "Missing car: zeppo"},
        {"one byte more", [&] {
             std::vector<uint8_t> bytes = with([](RoomFields&) {});
             // The payload must end exactly after the last roster entry, so a message that is
             // valid up to there is still refused.
             bytes.push_back(0);
             return bytes;
         }(), "Unexpected network payload"},
    };
    for (const Case& c : cases) {
        // The client's room before the message; a refusal leaves it as it was.
        ClearOnlineSessionState();
        gRoomRules.roomName = "Before";
        gRoomRules.laps = 9;
        gRoster = {host};
        gOnlinePoints[0] = 3;
        EXPECT_EQ(ErrorOf([&] { Read(c.bytes); }), c.error) << c.what;
        // Nothing may be installed before the whole message has passed. The extra byte shows this
        // best, as it is found only after all the fields have been read.
        if (std::string(c.error) != "(no error)") {
            EXPECT_EQ(gRoomRules.roomName, "Before") << c.what;
            EXPECT_EQ(gRoomRules.laps, 9) << c.what;
            EXPECT_EQ(gRoster.size(), 1u) << c.what;
            EXPECT_EQ(gOnlinePoints[0], 3) << c.what;
        }
    }

    // In a launched race the message is ignored unread.
    ClearOnlineSessionState();
    gInOnlineRace = true;
    gRoomRules.laps = 9;
    // Zero laps would be refused if the message were read, so the lack of an error shows that it
    // was dropped before that.
    EXPECT_EQ(ErrorOf([&] { Read(with([](RoomFields& f) { f.laps = 0; })); }), "(no error)");
    EXPECT_EQ(gRoomRules.laps, 9);
}

TEST_F(OnlineRoster, ChampionshipRoundSetsTheRoomTrack) {
    gCups[2].roundCount = 2;
    // The round names level 4 with 6 laps, mirrored and not reversed. Rounds count from 0, so this
    // second entry belongs to round 1.
    gCups[2].rounds[1] = CUP_ROUND{4, 6, 1, 0};
    gRoomRules.cupIndex = 2;
    gOnlineChampionship.round = 1;
    ApplyChampionshipRoundToRoom();
    EXPECT_EQ(gRoomRules.track, gLevelTable[4].path);
    EXPECT_EQ(gRoomRules.laps, 6);
    EXPECT_TRUE(gRoomRules.mirror);
    EXPECT_FALSE(gOnlineLocal.reverse);
}

// A cup-5 room whose message is refused after its championship was read
// leaves the client's championship as it was; an accepted one installs it.
TEST_F(OnlineRoster, RefusedRoomStateKeepsTheChampionship) {
    kstest::ScratchDir data;
    for (const char* level : {"track_00", "track_01"})
        for (const char* ext : {".inf", ".w", ".ncp"})
            data.write(std::string("levels/") + level + "/" + level + ext, "x");
    // Declared after the scratch directory, so it is destroyed first and the old current directory
    // is back before the scratch one goes away.
    kstest::ScopedCurrentDir inData(data.path());
    ResetLevelTable();
    // The fixture restores gCups but not the active custom cup or its title, so this test keeps
    // them itself.
    const CustomCup savedCup = gActiveCustomCup;
    const std::wstring savedTitle = gCustomCupTitle;

    StartCustomCup(ReadCustomCup("KTCUP 2 \"Before\" 1 \"track_00\" 3 -1 0 0"));
    RosterEntry host = gRoster[0];
    // The default track is read from the level table at this point, so the fields have to be made
    // after the table was reset.
    RoomFields fields;
    fields.mode = 3;
    fields.cup = 5;
    fields.custom = "KTCUP 2 \"Autumn Series\" 2 \"track_00\" 3 -2 0 1 \"track_01\" 5 4 1 0";
    // Round 1 fits the two rounds of the cup in the message but not the single round of the one
    // installed. The check must use the cup being read.
    fields.round = 1;
    // The repeated id lies behind the championship text in the message, so the refusal comes after
    // the new cup has been read.
    fields.entries = {host, host};   // a repeated id
    EXPECT_EQ(ErrorOf([&] { Read(fields.Bytes()); }), "Duplicate player ID");
    EXPECT_EQ(gActiveCustomCup.name, "Before");
    EXPECT_EQ(gCups[5].roundCount, 1);

    // Only the repeated entry is gone. The same cup text now gets through and replaces the
    // installed cup, its rounds and the room's cup index.
    fields.entries = {host};
    EXPECT_EQ(ErrorOf([&] { Read(fields.Bytes()); }), "(no error)");
    EXPECT_EQ(gActiveCustomCup.name, "Autumn Series");
    EXPECT_EQ(gCups[5].roundCount, 2);
    EXPECT_EQ(gRoomRules.cupIndex, 5);
    EXPECT_EQ(gOnlineChampionship.round, 1);

    gActiveCustomCup = savedCup;
    gCustomCupTitle = savedTitle;
}
