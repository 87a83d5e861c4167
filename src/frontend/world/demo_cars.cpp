// The demo cars' driver, their start data and their verification check.
#include "frontend/world/demo_cars.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/player_car.h"
#include "objects/world_object.h"
#include "physics/car_grid.h"
#include "physics/force_fields.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_setup.h"
#include "vehicle/car_catalogue.h"

namespace {

// The opposite lock is -127, not -128, so reversing a control stays within int8_t.
constexpr int8_t kFullLock = 127;
constexpr float kMaxSettledHeight = 500.0f;
constexpr float kMinDistanceDriven = 1.0f;
const char* const kDemoCarNames[kDemoCarCount] = {"Tuzzo1", "Tuzzo2", "Tuzzo3"};

// Full right or full left with equal chance; the pick only changes what the
// menus show, so it draws on the presentation stream.
int8_t RandomFullLock() {
    // The draw is divided by kRandMax and compared with 0.5: above it gives +127, otherwise,
    // exactly 0.5 included, -127.
    const int r = ks::gPresentationRandom.Next();
    return static_cast<float>(r) / static_cast<float>(ks::kRandMax) > 0.5f ? kFullLock : int8_t(-kFullLock);
}

int8_t Negated(int8_t value) { return static_cast<int8_t>(-value); }

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Reads in blocks of up to 4096 bytes, so the text may be longer than the buffer; an empty file
// gives an empty string, which the parser then refuses.
std::string ReadStartText(const std::string& path) {
    FILE* file = OpenGameFile(path.c_str(), "rb");
    if (!file) Fail("Missing frontend start data");
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

} // namespace

// With neutral controls and an expired timer, steering and throttle each get their own random
// direction; after that this function only flips their signs. The knock is tested first and
// restarts the timer: one that comes 1 s before a turn is due reverses now and puts the next turn
// 3 s away.
void DemoCarControl(PLAYER_SLOT* player) {
    CONTROL_INPUT& in = player->controls;
    const WORLD_OBJECT* body = player->body;
    if (body && body->body.impactStrength >= kDemoKnockImpact) {
        in.steer = Negated(in.steer);
        in.throttle = Negated(in.throttle);
        player->demoDriverTimer = kDemoTurnSeconds;
    } else if (player->demoDriverTimer <= 0.0f) {
        in.steer = in.steer != 0 ? Negated(in.steer) : RandomFullLock();
        in.throttle = in.throttle != 0 ? Negated(in.throttle) : RandomFullLock();
        player->demoDriverTimer = kDemoTurnSeconds;
    }
    player->demoDriverTimer -= gFrameDt;
}

void ParseFrontendStartData(const std::string& text, FRONTEND_START_DATA& start) {
    std::istringstream lines(text);
    std::string line;
    bool anyLine = false, positionSeen = false;
    // Words are split at whitespace, so blank lines, indentation and a trailing carriage return do
    // no harm; lines with an unknown first word are skipped.
    while (std::getline(lines, line)) {
        anyLine = true;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "STARTPOS") {
            float x, y, z;
            if (!(words >> x >> y >> z)) Fail("Invalid frontend STARTPOS");
            start.position = VECTOR3{x, y, z};
            positionSeen = true;
        } else if (word == "STARTROT") {
            float turns;
            if (!(words >> turns)) Fail("Invalid frontend STARTROT");
            start.rotation = turns;
        } else if (word == "STARTGRID") {
            long grid;
            if (!(words >> grid) || grid < 0 || grid > INT32_MAX) Fail("Invalid frontend STARTGRID");
            start.gridType = static_cast<int32_t>(grid);
        }
    }
    // Rotation and grid are optional and keep the caller's values; only the position is required.
    if (!anyLine || !positionSeen) Fail("Incomplete frontend start data");
}

void LoadFrontendStartData() {
    // The defaults are set before the file is read, and the values are parsed into a local, so a
    // missing or bad file throws with angle 0, grid 2 and the old position in place.
    gStartAngle = 0.0f;
    gStartGridType = 2;
    FRONTEND_START_DATA start;
    ParseFrontendStartData(ReadStartText(GetFrontendLevelPath() + "/" + gFrontendLevelName + ".inf"), start);
    gStartPos = start.position;
    gStartAngle = start.rotation;
    gStartGridType = start.gridType;

    for (int32_t i = 0; i < kDemoCarCount; ++i) {
        const int32_t car = kFirstDemoCar + i;
        // A car that is not installed leaves its slot empty instead of moving the others up:
        // without car 30, car 31 still takes slot 2.
        if (!IsCarInstalled(car)) continue;
        GRID_ENTRY entry{};
        entry.kind = PLAYER_DEMO;
        entry.gridSlot = i;
        entry.car = car;
        entry.controlSource = CONTROL_SOURCE_DEMO;
        std::snprintf(entry.name, sizeof entry.name, "%s", kDemoCarNames[i]);
        CreatePlayerCar(&entry);
    }
}

void TestFrontendDemoCars() {
    bool found[kDemoCarCount] = {};
    long contacts = 0;
    for (PLAYER_SLOT* player = gPlayerList; player; player = player->next) {
        const int32_t number = player->car.carInfoIndex - kFirstDemoCar;
        if (number < 0 || number >= kDemoCarCount) continue;
        if (found[number]) Fail("Duplicate frontend Tuzzo car");
        found[number] = true;
        if (player->readControls != DemoCarControl) Fail("Missing original Tuzzo controller");
        // A car without a body gets a NaN position, which fails the isfinite test below.
        const VECTOR3 at = player->body ? player->body->body.pos : VECTOR3{NAN, NAN, NAN};
        std::printf("TUZZO %d: %.1f %.1f %.1f, wheel contacts %ld\n", number + 1, double(at.x), double(at.y),
                    double(at.z), long(player->car.contactCount));
        std::fflush(stdout);
        contacts += player->car.contactCount;
        VECTOR3 slot;
        MATRIX3 orientation;
        GetGridPosition(number, &slot, &orientation);
        // Only the horizontal distance from the car's own grid slot counts (car 30 is number 1,
        // slot 1), so settling vertically does not pass for driving.
        const float dx = at.x - slot.x, dz = at.z - slot.z;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z) ||
            std::fabs(at.y) > kMaxSettledHeight || std::sqrt(dx * dx + dz * dz) < kMinDistanceDriven)
            Fail("Tuzzo car did not move and settle on frontend collision geometry");
    }
    // Contacts are summed over the cars, so one that is in the air at this moment passes as long
    // as another touches the floor.
    if (!gGravityField || contacts == 0) Fail("Frontend cars have no gravity or floor contact");
    for (bool present : found)
        if (!present) Fail("Missing one of the three original frontend cars");
}
