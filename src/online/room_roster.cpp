/*
 * Keeps the list of people and bots in an online room and carries the whole room from host to
 * clients. On the host, BroadcastRoomState first lets RefillRoomBots fill the free places, then
 * serialises rules, championship, roster and points. On a client, ReadRoomState reads the same
 * fields in the same order into locals, checks them, and only then overwrites the shared globals.
 * Car checks depend on the room's rating or, for bots in a custom championship, on the category of
 * the current round. Refusals are thrown as exceptions whose text can be shown to the player.
 */
#include "online/room_roster.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "frontend/screens/custom_cup_file.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_queries.h"
#include "online/car_folders.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"
#include "vehicle/opponent_choice.h"

// The first 15 are at most 9 bytes, so "[BOT] " and the nickname fit a
// roster name.
const char* const kRoomBotNicknames[kRoomBotNicknameCount] = {
    "Sprocket", "Pinion",   "Ratchet",  "Gimbal",  "Widget",  "Dynamo",  "Piston",   "Flywheel", "Tappet", "Bushing",
    "Grommet",  "Camber",   "Caster",   "Torque",  "Spindle", "Axle",    "Bearing",  "Chassis",  "Gasket", "Manifold",
    "Cogwheel", "Linkage", "Clutch",   "Gearbox", "Drivetrain", "Damper", "Crankshaft", "Throttle", "Exhaust", "Radiator",
};

std::string MakePrintableName(const std::string& text, size_t limit) {
    std::string name;
    for (size_t i = 0; i < text.size() && name.size() < limit;) {
        const uint8_t c = uint8_t(text[i]);
        size_t length = 1;
        if (c >= 0xC2 && c <= 0xF4) {
            // A whole UTF-8 sequence is one character.
            const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            size_t k = 1;
            while (k < want && i + k < text.size() && (uint8_t(text[i + k]) & 0xC0) == 0x80) k++;
            if (k == want) length = want;
        }
        name.push_back(length == 1 && c >= 32 && c <= 126 ? char(c) : '?');
        i += length;
    }
    return name;
}

namespace {

// An unknown folder becomes -1 instead of an exception, so a car not known here can be treated as
// invalid or counted like the others.
int32_t CarOfFolder(const std::string& folder) {
    try {
        return FindCarByFolderName(folder);
    } catch (const std::runtime_error&) {
        return -1;
    }
}

// The host's entry is first in the roster. The result can be -1, so callers check it before
// indexing gCarInfo.
int32_t HostCar() {
    if (!gRoster.empty()) return CarOfFolder(gRoster.front().carFolder);
    return gSelectedCar;
}

bool ValidCar(int32_t car) { return car >= 0 && car < gCarCount && gCarInfo; }

bool InCustomChampionship() {
    return gOnlineMode == ONLINE_MODE_CHAMPIONSHIP && gRoomRules.cupIndex == ONLINE_CUSTOM_CUP;
}

[[noreturn]] void Refuse(const char* text) { throw std::runtime_error(text); }

} // namespace

// In a custom championship a bot is judged by the round's bot category, where a negative category
// accepts any valid car. Humans, and bots in other modes, are judged by the room's rating.
bool IsRosterCarValid(const RosterEntry& entry) {
    const int32_t car = CarOfFolder(entry.carFolder);
    if (entry.bot && InCustomChampionship()) {
        if (!ValidCar(car)) return false;
        const int32_t category = GetCustomRoundBotCategory(gOnlineChampionship.round, HostCar());
        return category < 0 || category == gCarInfo[car].rating;
    }
    return car >= 0 && CarMatchesRoomRating(car);
}

// A single invalid car blocks the start, whereas one ready entry is enough to allow it.
bool CanStartOnlineRace() {
    if (!IsOnlineHost() || gInOnlineRace || gRoster.empty()) return false;
    bool anyReady = false;
    for (const RosterEntry& entry : gRoster) {
        if (!IsRosterCarValid(entry)) return false;
        anyReady = anyReady || entry.ready;
    }
    return anyReady;
}

RosterEntry MakeLocalRosterEntry() {
    RosterEntry entry;
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within bounds.
    const std::string name(gLocalPlayers[0].name, strnlen(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name));
    entry.name = MakePrintableName(name.empty() ? "Player" : name, kRosterNameLimit);
    // A selection outside the catalogue falls back to car 0.
    const int32_t car = gSelectedCar >= 0 && gSelectedCar < gCarCount ? gSelectedCar : 0;
    entry.carFolder = GetCarFolderName(car);
    // The chosen skin is taken only when the car has skin images; otherwise the entry keeps its
    // default.
    if (size_t(car) < gCarSkins.size() && !gCarSkins[size_t(car)].imagePaths.empty())
        entry.skin = gCarSkins[size_t(car)].selected;
    return entry;
}

std::vector<int32_t> ListRoomBotCars(int32_t rating) {
    const int32_t hostCar = HostCar();
    int32_t wanted = rating;
    // With rating -2 and a host car that is not valid here, the filter falls back to any rating.
    if (rating == -2) wanted = ValidCar(hostCar) ? gCarInfo[hostCar].rating : -1;
    std::vector<int32_t> cars;
    for (int32_t car = 0; car < gCarCount; car++) {
        if (!IsCarInstalled(car)) continue;
        if (!(gCarInfo[car].selectable != 0 || IsMultiplayerContext())) continue;
        if (!IsCarRandomEligible(car)) continue;
        if (wanted >= 0 && gCarInfo[car].rating != wanted) continue;
        cars.push_back(car);
    }
    // When following the host's rating finds nothing, the host's own car is offered so that bots
    // can still be made. A fixed rating may return an empty list.
    if (cars.empty() && rating == -2 && hostCar >= 0) cars.push_back(hostCar);
    return cars;
}

void RefillRoomBots(bool reshuffle) {
    if (!IsOnlineHost() || gInOnlineRace) return;
    // Old bots are remembered by id before the roster is cut down to humans, whose order is kept
    // because position decides the player slot.
    std::map<uint32_t, RosterEntry> oldBots;
    std::vector<RosterEntry> humans;
    for (const RosterEntry& entry : gRoster) {
        if (entry.bot) oldBots[entry.playerId] = entry;
        else humans.push_back(entry);
    }
    gRoster = humans;
    if (!gOnlineBotsEnabled) return;

    int32_t rating = gRoomRules.carRating;
    // Each round of a custom championship sets its own bot category, which replaces the room's
    // rating; a round out of range means any car.
    if (InCustomChampionship()) {
        const int32_t round = gOnlineChampionship.round;
        rating = round >= 0 && size_t(round) < gActiveCustomCup.rounds.size()
                     ? gActiveCustomCup.rounds[size_t(round)].botCategory
                     : -1;
    }
    const std::vector<int32_t> cars = ListRoomBotCars(rating);
    // The bots are already dropped at this point, so a caller that catches the refusal is left
    // with a roster of humans only.
    if (cars.empty()) Refuse("No AI cars available for this rating");

    const uint32_t limit = std::min<uint32_t>(gRoomRules.playerLimit, ONLINE_MAX_PLAYERS);
    // The comparison guards the unsigned subtraction against wrapping. With a limit of 6 and two
    // humans, four bots are made.
    const uint32_t bots = limit > gRoster.size() ? limit - uint32_t(gRoster.size()) : 0;
    for (uint32_t n = 0; n < bots; n++) {
        // Uses are counted again for each bot, including humans' cars and bots just added, to
        // spread the cars evenly. With cars A, B, C and a human in A, the first two bots get B and
        // C, and the third may get any.
        std::map<int32_t, int32_t> uses;
        for (const RosterEntry& entry : gRoster) uses[CarOfFolder(entry.carFolder)]++;
        int32_t fewest = INT32_MAX;
        for (int32_t car : cars) fewest = std::min(fewest, uses[car]);
        std::vector<int32_t> candidates;
        for (int32_t car : cars)
            if (uses[car] == fewest) candidates.push_back(car);

        // Ids depend only on the bot's place, so the same place finds its previous bot in the next
        // refill.
        const uint32_t id = kRoomBotIdBase + n;
        RosterEntry bot;
        const auto old = oldBots.find(id);
        // An old car is kept only if it still fits the rules and is among the least used;
        // otherwise a new one is drawn.
        const bool keep = !reshuffle && old != oldBots.end() && IsRosterCarValid(old->second) &&
                          std::find(candidates.begin(), candidates.end(), CarOfFolder(old->second.carFolder)) !=
                              candidates.end();
        if (keep) {
            bot.carFolder = old->second.carFolder;
            bot.skin = old->second.skin;
        } else {
            // Lobby draws come from the gameplay stream; every race reseeds it.
            const int32_t car = candidates[size_t(ks::gGameplayRandom.Next()) % candidates.size()];
            bot.carFolder = GetCarFolderName(car);
            bot.skin = 0;
        }
        bot.playerId = id;
        // The nicknames go by place as well, so a bot keeps its name even when its car changes.
        bot.name = std::string("[BOT] ") + kRoomBotNicknames[n % kRoomBotNicknameCount];
        bot.ready = true;
        bot.loaded = false;
        bot.bot = true;
        gRoster.push_back(bot);
    }
}

// ReadRoomState reads these fields back in exactly this order and with these widths, so a change
// here needs the same change there.
PacketWriter WriteRoomStateMessage() {
    PacketWriter writer = BeginOnlineMessage(MSG_ROOM_STATE);
    writer.PutString(gRoomRules.track);
    writer.PutU32(uint32_t(gRoomRules.laps));
    writer.PutU32(uint32_t(gRoomRules.handlingMode));
    writer.PutU8(gRoomRules.mirror ? 1 : 0);
    writer.PutU8(gOnlineLocal.reverse ? 1 : 0);
    writer.PutU8(gRoomRules.pickups ? 1 : 0);
    writer.PutString(MakePrintableName(gRoomRules.roomName, kRoomNameLimit));
    writer.PutU32(gRoomRules.playerLimit);
    writer.PutU32(uint32_t(gOnlineMode));
    writer.PutU32(uint32_t(gRoomRules.cupIndex));
    // The string is written even without a custom championship, but empty; the reader refuses text
    // that comes with another cup.
    writer.PutString(gRoomRules.cupIndex == ONLINE_CUSTOM_CUP ? WriteCustomCup(gActiveCustomCup) : std::string());
    writer.PutU32(uint32_t(gOnlineChampionship.round));
    writer.PutU8(gOnlineChampionship.finished ? 1 : 0);
    writer.PutU32(gRoomRules.timeLimitSeconds);
    // Shifted by one to fit an unsigned field: -1, any rating, travels as 0 and 4 as 5. The reader
    // subtracts it again.
    writer.PutU32(uint32_t(gRoomRules.carRating + 1));
    writer.PutU8(gOnlineBotsEnabled ? 1 : 0);
    writer.PutU32(uint32_t(gRoster.size()));
    for (const RosterEntry& entry : gRoster) {
        WriteRosterEntry(writer, entry);
        writer.PutU32(uint32_t(gOnlinePoints[entry.playerId]));   // a missing record is made with 0
    }
    return writer;
}

// The refill comes first so that peers receive the completed roster. If it throws, nothing is
// sent.
void BroadcastRoomState() {
    RefillRoomBots(false);
    BroadcastOnlineMessage(WriteRoomStateMessage(), true);
}

void ReadRoomState(PacketReader& reader) {
    if (gInOnlineRace) return;
    // 1. The fields, the custom championship parsed into a copy.
    const std::string track = reader.ReadString(kRoomTrackLimit);
    const uint32_t laps = reader.ReadU32();
    const uint32_t handling = reader.ReadU32();
    const bool mirror = reader.ReadU8() != 0;
    const bool reverse = reader.ReadU8() != 0;
    const bool pickups = reader.ReadU8() != 0;
    const std::string roomName = reader.ReadString(kRoomNameLimit);
    const uint32_t playerLimit = reader.ReadU32();
    const uint32_t mode = reader.ReadU32();
    const uint32_t cup = reader.ReadU32();
    const std::string customText = reader.ReadString(kRoomCustomCupLimit);
    CustomCup custom;
    const bool hasCustom = cup == uint32_t(ONLINE_CUSTOM_CUP);
    // Parsed into a local, so malformed text throws while the active championship is still
    // untouched.
    if (hasCustom) custom = ReadCustomCup(customText);
    else if (!customText.empty()) Refuse("Unexpected custom championship");
    const uint32_t round = reader.ReadU32();
    const bool finished = reader.ReadU8() != 0;
    const uint32_t timeLimit = reader.ReadU32();
    const uint32_t rating = reader.ReadU32();
    const bool bots = reader.ReadU8() != 0;
    const uint32_t count = reader.ReadU32();

    // 2. The ranges, together.
    const uint32_t roundCount = hasCustom ? uint32_t(custom.rounds.size())
                                : cup >= 1 && cup <= 4 ? uint32_t(std::max(gCups[cup].roundCount, 0))
                                                       : 0;
    const uint32_t timeMax = mode == uint32_t(ONLINE_MODE_STUNT_ARENA) ? 300 : 120;
    // A cup with no known rounds has a roundCount of 0, so every round is refused. A time limit of
    // 45 fails the multiple of 30, and 150 passes only in the stunt arena.
    if (laps < 1 || laps > 99 || handling > 3 || playerLimit < 1 || playerLimit > ONLINE_MAX_PLAYERS || mode > 3 ||
        cup < 1 || cup > 5 || round >= roundCount || timeLimit < 30 || timeLimit % 30 != 0 || timeLimit > timeMax ||
        rating > 5 || count < 1 || count > playerLimit)
        Refuse("Invalid room settings");

    // 3. The entries into a new roster and points map.
    std::vector<RosterEntry> roster;
    std::map<uint32_t, int32_t> points;
    for (uint32_t i = 0; i < count; i++) {
        RosterEntry entry = ReadRosterEntry(reader);
        const int32_t total = reader.ReadI32();
        // Points are keyed by player id, so a repeated id would merge two players' totals.
        if (points.count(entry.playerId)) Refuse("Duplicate player ID");
        points[entry.playerId] = total;
        roster.push_back(std::move(entry));
    }
    reader.ExpectEnd();

    // 4. The track must be installed here.
    if (FindLevelIndex(track.c_str()) < 0) throw std::runtime_error("Missing track: " + track);

    // 5. Everything at once.
    if (hasCustom) StartCustomCup(custom);
    // From here on the checked values are only assigned, so a refused message leaves the previous
    // room in place.
    gRoomRules.roomName = roomName;
    gRoomRules.playerLimit = playerLimit;
    gOnlineMode = int32_t(mode);
    gRoomRules.cupIndex = int32_t(cup);
    gOnlineChampionship.round = int32_t(round);
    gOnlineChampionship.finished = finished;
    gOnlinePoints = std::move(points);
    gRoomRules.timeLimitSeconds = timeLimit;
    gRoomRules.carRating = int32_t(rating) - 1;
    gOnlineBotsEnabled = bots;
    gRoomRules.track = track;
    gRoomRules.laps = int32_t(laps);
    gRoomRules.handlingMode = int32_t(handling);
    gRoomRules.mirror = mirror;
    gOnlineLocal.reverse = reverse;
    gRoomRules.pickups = pickups;
    gRoster = std::move(roster);
    gOnlineStatusText = "Connected";
}

// Copies the current round's track, laps, mirror and direction into the room rules. With a cup or
// round out of range, nothing changes.
void ApplyChampionshipRoundToRoom() {
    const int32_t cup = gRoomRules.cupIndex;
    const int32_t round = gOnlineChampionship.round;
    if (cup < 0 || cup > 5 || round < 0 || round >= gCups[cup].roundCount || round >= 10) return;
    const CUP_ROUND& r = gCups[cup].rounds[round];
    // A level that cannot be found leaves the previous track, while the other settings are still
    // taken from the round.
    if (const LEVEL_ENTRY* level = GetLevelEntry(r.level)) gRoomRules.track = level->path;
    gRoomRules.laps = r.laps;
    gRoomRules.mirror = r.mirror != 0;
    gOnlineLocal.reverse = r.reverse != 0;
}
