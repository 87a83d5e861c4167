/*
 * Converts a RACE_SETUP to bytes and back, and rejects a read record whose counts or indices do
 * not fit. WriteRaceSetup and ReadRaceSetup walk the same fields in the same order, so a change to
 * one has to be matched in the other and in the image size. Reading fills a local record, which
 * reaches the caller only after CheckRaceSetup has passed it; writing checks nothing. A failed
 * check ends in Refuse, which throws.
 */
#include "race/race_setup_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "race/session_state.h"

namespace {

// Declared apart from its body because GCC does not accept the format attribute on a function
// definition. The attribute lets the compiler check the arguments against the format.
[[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Refuse(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 159 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw std::runtime_error(std::string("Invalid race setup: ") + text);
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

bool KnownControlSource(int32_t source) {
    return source == CONTROL_SOURCE_LOCAL || source == CONTROL_SOURCE_NONE || source == CONTROL_SOURCE_SAMPLES ||
           source == CONTROL_SOURCE_DEMO;
}

// The modes that load a race: Time Trial .. Stunt Arena, the race behind the
// menus and the editor's test drive.
bool IsRaceMode(int32_t mode) {
    // The range test relies on the mode values from Time Trial to Stunt Arena being consecutive.
    return (mode >= GAME_MODE_TIME_TRIAL && mode <= GAME_MODE_STUNT_ARENA) || mode == GAME_MODE_DEMO ||
           mode == GAME_MODE_TEST_DRIVE;
}

// Endless, or as many laps as a menu, a room or a benchmark may ask for.
constexpr int32_t kMostLaps = 100;

void CheckRaceSetup(const RACE_SETUP& setup, int32_t carCount) {
    if (!IsRaceMode(setup.gameMode)) Refuse("gameMode %d is not a race mode (1..9, 12 or 17)", setup.gameMode);
    if (setup.laps != -1 && (setup.laps < 1 || setup.laps > kMostLaps))
        Refuse("laps %d is neither -1 (endless) nor 1..%d", setup.laps, kMostLaps);
    if (setup.mirror != 0 && setup.mirror != 1) Refuse("mirror %d is neither 0 nor 1", setup.mirror);
    if (setup.reverse != 0 && setup.reverse != 1) Refuse("reverse %d is neither 0 nor 1", setup.reverse);
    // The limit depends on gameMode, which is why the mode is checked first.
    const int32_t limit = GetGridEntryLimit(setup);
    if (setup.entryCount < 0 || setup.entryCount > limit)
        Refuse("entryCount %d is outside 0..%d for game mode %d", setup.entryCount, limit, setup.gameMode);
    if (setup.humanCount < 0 || setup.humanCount > setup.entryCount)
        Refuse("humanCount %d is outside 0..entryCount (%d)", setup.humanCount, setup.entryCount);
    // This also refuses an empty grid: entryCount 0 passes its own test, but no localEntry is then
    // below it.
    if (setup.localEntry < 0 || setup.localEntry >= setup.entryCount)
        Refuse("localEntry %d is not one of the %d entries", setup.localEntry, setup.entryCount);
    if (!Terminated(setup.levelFolder, sizeof setup.levelFolder)) Refuse("levelFolder has no terminator");
    // Entries past entryCount are not checked and stay as they were read. The count itself was
    // bounded above, so the loop stays inside the array.
    for (int32_t i = 0; i < setup.entryCount; i++) {
        const GRID_ENTRY& e = setup.entries[i];
        if (e.kind != GRID_KIND_HUMAN && e.kind != GRID_KIND_CPU)
            Refuse("entries[%d].kind %d is neither 1 (human) nor 3 (CPU)", i, e.kind);
        if (!KnownControlSource(e.controlSource))
            Refuse("entries[%d].controlSource %d is not 1, 2, 5 or 6", i, e.controlSource);
        if (e.car < 0 || e.car >= carCount)
            Refuse("entries[%d].car %d is outside the car table of %d cars", i, e.car, carCount);
        if (!Terminated(e.name, sizeof e.name)) Refuse("entries[%d].name has no terminator", i);
    }
}

} // namespace

void WriteRaceSetup(const RACE_SETUP& setup, ks::ByteWriter& out) {
    out.I32(setup.localEntry);
    out.I32(setup.entryCount);
    out.I32(setup.humanCount);
    out.I32(setup.gameMode);
    out.I32(setup.laps);
    out.I32(setup.mirror);
    out.I32(setup.reverse);
    out.U32(setup.randomSeed);
    out.I32(setup.pickups);
    out.Bytes(setup.levelFolder, sizeof setup.levelFolder);
    // All 30 entries are written, used or not, which keeps the size fixed: 36 + 260 + 30 * 52 =
    // 1856 bytes.
    for (const GRID_ENTRY& e : setup.entries) {
        out.I32(e.kind);
        out.I32(e.gridSlot);
        out.I32(e.skin);
        out.I32(e.car);
        out.I32(e.outOfPlay);
        out.I32(e.reserved20);
        out.I32(e.controlSource);
        out.I32(e.rosterId);
        out.I32(e.reserved32);
        out.Bytes(e.name, sizeof e.name);
    }
}

RACE_SETUP ReadRaceSetup(ks::ByteReader& in, int32_t carCount) {
    // Checked once up front, so none of the reads below can run out of bytes. More bytes than
    // needed are accepted, as other data may follow the image.
    if (in.Remaining() < RACE_SETUP_IMAGE_SIZE)
        Refuse("%zu bytes where %zu are needed", in.Remaining(), RACE_SETUP_IMAGE_SIZE);
    RACE_SETUP setup{};
    setup.localEntry = in.I32();
    setup.entryCount = in.I32();
    setup.humanCount = in.I32();
    setup.gameMode = in.I32();
    setup.laps = in.I32();
    setup.mirror = in.I32();
    setup.reverse = in.I32();
    setup.randomSeed = in.U32();
    setup.pickups = in.I32();
    // Raw bytes that may lack a terminator, so the folder must not be used as a string before the
    // check below.
    in.Bytes(setup.levelFolder, sizeof setup.levelFolder);
    for (GRID_ENTRY& e : setup.entries) {
        e.kind = in.I32();
        e.gridSlot = in.I32();
        e.skin = in.I32();
        e.car = in.I32();
        e.outOfPlay = in.I32();
        e.reserved20 = in.I32();
        e.controlSource = in.I32();
        e.rosterId = in.I32();
        e.reserved32 = in.I32();
        in.Bytes(e.name, sizeof e.name);
    }
    CheckRaceSetup(setup, carCount);
    return setup;
}
