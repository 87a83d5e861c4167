// The race's developer tools in a race on the generated track_00 of one
// player: debug bots added and taken out, noclip and the free camera flown by
// the keyboard snapshot, and the bot overlay drawn on the recording back-end.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ai/ai_driver.h"
#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "audio/sound_events.h"
#include "devtools/gl_race_fixture.h"
#include "devtools/race_debug_tools.h"
#include "frontend/menu/menu_font.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/car_controls.h"
#include "physics/car_setup.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/device_input.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "platform/pointer_input.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "race/race_load.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/backend_facade.h"
#include "render/draw_list.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"
#include "vehicle/car_info.h"

namespace {

// The bytes are alpha, red, green, blue: the trail is 64, 192, 255 and the route 64, 255, 96, the
// same triples the OpenGL test looks for in the frame it reads back.
constexpr uint32_t kTrailColour = 0xFF40C0FFu;
constexpr uint32_t kRouteColour = 0xFF40FF60u;

// A loaded one-car Single Race with the local player in slot 0 and no bots. The debug tools, the
// key snapshot and the pointer state are globals that outlive a test, so TearDown has to put them
// back for the next one.
class DebugTools : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the overlay's labels and the race HUD
        kstest::RACE_CHOICE choice;
        choice.cars = 1;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        // A few updates run before the player is looked up, so the tests start from a race that is
        // already under way.
        StepFrames(4);
        local_ = gViewPlayer;
        ASSERT_NE(local_, nullptr);
        ASSERT_EQ(gPlayerCount, 1);
        // Bots are made with the local player's own car, an index known to be within the
        // catalogue.
        car_ = local_->car.carInfoIndex;
        // The fly keys are ignored without keyboard focus, so the tests that hold keys depend on
        // this.
        gPointerInput.keyboardFocus = 1;
        std::memset(gDeviceInput.keys, 0, sizeof gDeviceInput.keys);
    }
    void TearDown() override
    {
        std::memset(gDeviceInput.keys, 0, sizeof gDeviceInput.keys);
        gPointerInput = POINTER_INPUT_STATE{};
        gLocalInputs[0] = LocalInputState{};
        // The tools are reset while the race still exists: the reset links detached slots back
        // into the player list and ends noclip and the free camera, all of which work on the
        // race's players and objects.
        ResetDebugToolState();
        DestroyMenuFont();
        RaceFixture::TearDown();
    }

    // Slot -1 leaves the choice to the tool: a detached slot if there is one, otherwise the head
    // of the free list.
    PLAYER_SLOT* AddBot(int32_t slot = -1) { return AddDebugBot(car_, slot); }

    // The update of the noclip and free-camera keys over `seconds` in steps of 50 ms.
    static void HoldKeys(std::initializer_list<int32_t> keys, float seconds)
    {
        for (int32_t k : keys) gDeviceInput.keys[k] = 1;
        const float savedDt = gFrameDt;
        gFrameDt = 0.05f;
        // The small margin keeps rounding in the summed time from adding a step: 1 second gives 20
        // updates of 0.05, not 21. UpdateFreecamInput takes its step from gFrameDt, which is why
        // that global is set for the loop and restored after it.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) UpdateFreecamInput();
        gFrameDt = savedDt;
        for (int32_t k : keys) gDeviceInput.keys[k] = 0;
    }

    // The overlay of one render frame; the recorder keeps what it drew.
    void DrawOverlayFrame()
    {
        // The overlay is drawn in a frame of its own without a race update, so the cars stay
        // exactly where a test put them.
        BeginRenderFrame(facade_);
        DrawBotDebugOverlay();
        EndRenderFrame();
    }
    size_t VerticesOfColour(uint32_t colour) const
    {
        return size_t(std::count_if(recorder_->vertices.begin(), recorder_->vertices.end(),
                                    [colour](const DrawVertex& v) { return v.colour == colour; }));
    }

    // The order is that of the linked player list, not of the slot table; tests use it to see
    // where a returning bot was linked in.
    static std::vector<int32_t> ListedSlots()
    {
        std::vector<int32_t> slots;
        for (PLAYER_SLOT* p : Players()) slots.push_back(p->index);
        return slots;
    }

    PLAYER_SLOT* local_ = nullptr;
    int32_t car_ = 0;
};

TEST_F(DebugTools, BotsStandInPairedRowsAheadOfTheLocalCar)
{
    struct PLACE {
        float right, look;
    };
    // For these three bots odd slots stand to the right and even ones to the left, in rows 160
    // apart: slot 1 is at 160, slots 2 and 3 share the row at 320. The local car's own row has no
    // bot beside it.
    const PLACE places[] = {{100.0f, 160.0f}, {-100.0f, 320.0f}, {100.0f, 320.0f}};
    // The pose is copied before the first bot is added, so all three are measured from the same
    // place.
    const RIGID_BODY localBody = local_->body->body;
    const VECTOR3 R = MatrixRow(localBody.matrix, 0), L = MatrixRow(localBody.matrix, 2);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        PLAYER_SLOT* bot = AddBot();
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(bot->index, i + 1);
        EXPECT_EQ(bot->type, PLAYER_CPU);
        EXPECT_EQ(bot->readControls, &ControlAiCar);
        EXPECT_EQ(std::string(bot->playerName), "[BOT] Debug " + std::to_string(i + 1));
        EXPECT_EQ(bot->heldWeapon, -1);
        EXPECT_EQ(bot->ammo, 0);
        EXPECT_EQ(bot->battleTimeLeftMs, 120000u);
        // Both flags must be set for the bot to be drawn and moved; removal clears the same two.
        EXPECT_EQ(bot->body->passFlags & (OBJECT_PASS_DRAW | OBJECT_PASS_MOVE), OBJECT_PASS_DRAW | OBJECT_PASS_MOVE);
        EXPECT_EQ(bot->body->body.worldCollide, 1);
        EXPECT_EQ(bot->body->body.bodyCollide, 1);
        const VECTOR3 p = bot->body->body.pos;
        const PLACE& want = places[i];
        EXPECT_NEAR(p.x, localBody.pos.x + L.x * want.look + R.x * want.right, 0.01f);
        EXPECT_NEAR(p.z, localBody.pos.z + L.z * want.look + R.z * want.right, 0.01f);
        EXPECT_NEAR(p.y, localBody.pos.y - 60.0f, 0.01f);   // higher: +y is down
        // A bot takes over the local car's whole orientation, so it faces the same way.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(bot->body->body.matrix.m[r][c], localBody.matrix.m[r][c]);
    }
    EXPECT_EQ(gPlayerCount, 4);
    // New bots are linked in at the tail, so list order equals slot order until one is removed.
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(gPlayerList->progress.racePlace, -1);
    EXPECT_EQ(gEventReplay.active, 0) << "adding a bot stops the race's event recording";
}

// A refused add returns null and leaves the player count at 1. Slot -1 means any slot, so -2 is
// the first invalid number on that side, and 30 is the first one past the table.
TEST_F(DebugTools, RefusedAddsChangeNothing)
{
    struct CASE {
        const char* what;
        int32_t car, slot;
    };
    const CASE cases[] = {
        {"car below the catalogue", -1, -1},
        {"car past the catalogue", gCarCount, -1},
        {"slot past the table", car_, 30},
        {"slot below any", car_, -2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AddDebugBot(c.car, c.slot), nullptr);
        EXPECT_EQ(gPlayerCount, 1);
    }
    PLAYER_SLOT* saved = gViewPlayer;
    // Placement needs the local car, so without a view player the add is refused. The pointer is
    // put back before anything else uses it.
    gViewPlayer = nullptr;
    EXPECT_EQ(AddBot(), nullptr) << "no local player";
    gViewPlayer = saved;
    EXPECT_EQ(gPlayerCount, 1);
}

// The mismatch only shows once the bot exists in slot 1, so the add has to undo its own work
// before it throws. Unlike RemoveDebugBot, which keeps the car with a detached slot, this leaves
// the slot wholly free, with type PLAYER_NONE and no body.
TEST_F(DebugTools, ASlotMismatchTakesTheMadeBotOutBeforeThrowing)
{
    // Slot 1 is the free list's head: asking for slot 5 cannot be honoured.
    try {
        AddBot(5);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Debug bot slot mismatch");
    }
    EXPECT_EQ(gPlayerCount, 1);
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(gPlayerSlots[1].type, PLAYER_NONE);
    EXPECT_EQ(gPlayerSlots[1].body, nullptr);
    PLAYER_SLOT* bot = AddBot(1);   // the slot went back to the head of the free list
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->index, 1);
}

// Removal does not free the slot. It leaves the player list but keeps its car and is marked
// detached, and the next add takes it up again in preference to a fresh slot.
TEST_F(DebugTools, ARemovedBotsSlotIsDetachedAndReusedByTheNextBot)
{
    for (int i = 0; i < 3; ++i) ASSERT_NE(AddBot(), nullptr);
    // Kept to prove that the later bot gets this very object back and not a new one.
    WORLD_OBJECT* body = gPlayerSlots[2].body;
    ASSERT_TRUE(RemoveDebugBot(2));
    EXPECT_TRUE(IsCarSlotDetached(2));
    EXPECT_FALSE(IsActiveBotSlot(2));
    EXPECT_EQ(gPlayerCount, 3);
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(gPlayerSlots[2].body, body) << "the car stays with its slot";

    struct REFUSAL {
        const char* what;
        int32_t slot;
    };
    // Only an active bot can be removed. A refusal returns false and leaves the count at 3; slot 2
    // is refused here because it has already been taken out.
    for (const REFUSAL& r : {REFUSAL{"detached", 2}, REFUSAL{"the local player", 0}, REFUSAL{"free", 4},
                             REFUSAL{"below the table", -1}, REFUSAL{"past the table", 30}}) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(RemoveDebugBot(r.slot));
        EXPECT_EQ(gPlayerCount, 3);
    }

    PLAYER_SLOT* again = AddBot();
    ASSERT_NE(again, nullptr);
    // Slot 4 is free as well, but the detached slot 2 goes first.
    EXPECT_EQ(again->index, 2);
    EXPECT_EQ(again->body, body);
    EXPECT_FALSE(IsCarSlotDetached(2));
    EXPECT_TRUE(IsActiveBotSlot(2));
    // The reused slot is linked in at the tail, so it now comes after slot 3. Code that walks the
    // list must not expect rising slot numbers.
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0, 1, 3, 2}));
    EXPECT_EQ(std::string(again->playerName), "[BOT] Debug 2");
    // Placement index 2: the left of the second row.
    const RIGID_BODY& lb = local_->body->body;
    const VECTOR3 R = MatrixRow(lb.matrix, 0), L = MatrixRow(lb.matrix, 2);
    EXPECT_NEAR(again->body->body.pos.x, lb.pos.x + L.x * 320.0f - R.x * 100.0f, 0.01f);
    // Removal cleared the move handler and the collision class, so reuse has to set them again or
    // the car would stand there without physics.
    EXPECT_EQ(again->body->onMove, &MoveCar);
    EXPECT_EQ(again->body->collisionClass, OBJECT_COLLIDE_CAR);

    // Asked for by number, a detached slot is reused as well.
    ASSERT_TRUE(RemoveDebugBot(1));
    PLAYER_SLOT* asked = AddBot(1);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->index, 1);
    EXPECT_EQ(gPlayerCount, 4);
}

// A race with a star must not lose it along with its carrier: the removal destroys the bot's star
// and gives the local player one, leaving exactly one star in the object list.
TEST_F(DebugTools, RemovingTheStarCarrierHandsTheStarToTheLocalPlayer)
{
    PLAYER_SLOT* bot = AddBot();
    ASSERT_NE(bot, nullptr);
    GiveBattleStar(nullptr, nullptr, bot);
    ASSERT_NE(gBattleStarObject, nullptr);
    WORLD_OBJECT* old = gBattleStarObject;
    ASSERT_EQ(old->owner, bot);

    ASSERT_TRUE(RemoveDebugBot(bot->index));
    ASSERT_NE(gBattleStarObject, nullptr);
    EXPECT_EQ(gBattleStarObject->type, OBJECT_TYPE_BATTLE_STAR);
    EXPECT_EQ(gBattleStarObject->owner, local_);
    EXPECT_EQ(local_->starHolder, 1);
    // The new holder's timer starts at 3, and the removed bot's timer is left at 3 as well.
    EXPECT_FLOAT_EQ(local_->car.starTimer, 3.0f);
    EXPECT_EQ(bot->starHolder, 0);
    EXPECT_FLOAT_EQ(bot->car.starTimer, 3.0f);
    int stars = 0;
    // The comparison adds 1 for each star still in the list, so a leftover from the bot would make
    // it 2.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) stars += o->type == OBJECT_TYPE_BATTLE_STAR;
    EXPECT_EQ(stars, 1) << "the bot's star was destroyed";
}

// Removes the middle one of three bots after tying it into everything that can refer to a player:
// lock targets, owned objects, the engine sound and the finish table. Each tie has a counterpart
// belonging to another car, which has to survive.
TEST_F(DebugTools, RemovalClearsLocksObjectsEngineAndTheFinishTable)
{
    PLAYER_SLOT* a = AddBot();
    PLAYER_SLOT* b = AddBot();
    PLAYER_SLOT* c = AddBot();
    ASSERT_TRUE(a && b && c);
    // The volume checks below need a sound slot, so one is allocated if the car did not get its
    // own.
    if (!b->car.soundHandles[0]) b->car.soundHandles[0] = AllocSoundSlot();   // no audio device in tests
    ASSERT_NE(b->car.soundHandles[0], nullptr);
    // Two players lock on to b, and those locks must go. The lock of a on c has nothing to do with
    // b and must stay, time included. The lock b itself holds is cleared with the rest of its
    // state.
    local_->lockTarget = b->body;
    local_->lockTime = 1.5f;
    c->lockTarget = b->body;
    c->lockTime = 0.5f;
    a->lockTarget = c->body;
    a->lockTime = 0.25f;
    b->lockTarget = a->body;
    b->heldWeapon = 3;
    b->ammo = 2;
    // Two bare objects that differ only in their owner: the one owned by b must leave the object
    // list, the one owned by a must stay.
    WORLD_OBJECT* owned = AllocObject();
    ASSERT_NE(owned, nullptr);
    owned->owner = b;
    WORLD_OBJECT* other = AllocObject();
    ASSERT_NE(other, nullptr);
    other->owner = a;
    // Finished in the order local, b, c, a.
    std::fill(std::begin(gFinishTable), std::end(gFinishTable), FINISH_ENTRY{});
    // Times are 1000 for local, 2000 for b, 3000 for c and 4000 for a, and finishPlace counts from
    // 0. Taking b out moves c and a up one row and leaves the last row empty.
    PLAYER_SLOT* order[] = {local_, b, c, a};
    for (int i = 0; i < 4; ++i) {
        gFinishTable[i] = {uint32_t(1000 * (i + 1)), order[i]};
        order[i]->finishPlace = i;
    }

    ASSERT_TRUE(RemoveDebugBot(b->index));

    EXPECT_EQ(local_->lockTarget, nullptr);
    EXPECT_EQ(local_->lockTime, 0.0f);
    EXPECT_EQ(c->lockTarget, nullptr);
    EXPECT_EQ(a->lockTarget, c->body) << "a lock on another car stays";
    EXPECT_EQ(a->lockTime, 0.25f);
    bool ownedActive = false, otherActive = false, bodyActive = false;
    // One walk over the active objects finds all three answers; the body of b is owned by the slot
    // and must not go the way of its other objects.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        ownedActive |= o == owned;
        otherActive |= o == other;
        bodyActive |= o == b->body;
    }
    EXPECT_FALSE(ownedActive);
    EXPECT_TRUE(otherActive);
    EXPECT_TRUE(bodyActive) << "the bot's own body stays for a later bot";
    EXPECT_EQ(b->car.soundHandles[0]->volume, -10000);
    // The sound slot may have no playing instance behind it, so the instance is checked only when
    // there is one.
    if (const SoundInstance* engine = GetSoundInstance(b->car.soundHandles[0])) {
        EXPECT_EQ(engine->volume, 0.0f);
    }

    EXPECT_EQ(b->heldWeapon, -1);
    EXPECT_EQ(b->ammo, 0);
    EXPECT_EQ(b->lockTarget, nullptr);
    // Without these two handlers nothing reads or applies controls for the slot while it is
    // detached.
    EXPECT_EQ(b->readControls, nullptr);
    EXPECT_EQ(b->applyControls, nullptr);
    const WORLD_OBJECT* body = b->body;
    // The car remains in the object list, so clearing its flags, handlers and collision fields is
    // what keeps it from being drawn, moved or hit.
    EXPECT_EQ(body->passFlags & (OBJECT_PASS_DRAW | OBJECT_PASS_MOVE), 0u);
    EXPECT_EQ(body->onFrame, nullptr);
    EXPECT_EQ(body->onMove, nullptr);
    EXPECT_EQ(body->onPostCollision, nullptr);
    EXPECT_EQ(body->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(body->body.worldCollide, 0);
    EXPECT_EQ(body->body.bodyCollide, 0);
    // Both links must be null, since the slot is linked in again when it is reused or reset.
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(b->next, nullptr);

    const PLAYER_SLOT* kept[] = {local_, c, a};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The rows and the players' own finishPlace must agree after the shift: c goes from place
        // 2 to 1, a from 3 to 2.
        EXPECT_EQ(gFinishTable[i].player, kept[i]);
        EXPECT_EQ(gFinishTable[i].player->finishPlace, i);
    }
    // The time moves together with its player: row 1 now holds the 3000 of c, not the 2000 of b.
    EXPECT_EQ(gFinishTable[1].timeMs, 3000u);
    EXPECT_EQ(gFinishTable[3].timeMs, 0u);
    EXPECT_EQ(gFinishTable[3].player, nullptr);
    // The table points at player slots, so the made-up results are wiped before the race is taken
    // down.
    std::fill(std::begin(gFinishTable), std::end(gFinishTable), FINISH_ENTRY{});
}

TEST_F(DebugTools, ResetLinksEveryDetachedSlotBackInSlotOrder)
{
    for (int i = 0; i < 4; ++i) ASSERT_NE(AddBot(), nullptr);
    // The slots are removed in the order 4, 1, 3, so a reset that followed the order of removal
    // would show in the list.
    ASSERT_TRUE(RemoveDebugBot(4));
    ASSERT_TRUE(RemoveDebugBot(1));
    ASSERT_TRUE(RemoveDebugBot(3));
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0, 2}));
    // Every kind of state the tools hold is switched on or filled, so that the reset has something
    // to clear. Slot 2 is still an active bot, which shows that trails go for listed bots too.
    gShowBotPaths = gShowBotPickups = true;
    gBotTrails[2].push_back({1.0f, 2.0f, 3.0f});
    gOnlineBotPaths[2].push_back({1.0f, 2.0f, 3.0f});
    StartNoclip();
    StartFreecam();

    ResetDebugToolState();
    // Slots 0 and 2 never left the list and stay in front; 1, 3 and 4 are appended behind them by
    // slot number.
    EXPECT_EQ(ListedSlots(), (std::vector<int32_t>{0, 2, 1, 3, 4}));
    EXPECT_EQ(gPlayerCount, 5);
    // The tail pointer has to follow the appended slots, or the next player linked in would break
    // the chain.
    EXPECT_EQ(gPlayerListTail, &gPlayerSlots[4]);
    for (int32_t s = 0; s < DEBUG_SLOT_COUNT; ++s) EXPECT_FALSE(IsCarSlotDetached(s)) << s;
    EXPECT_FALSE(gShowBotPaths);
    EXPECT_FALSE(gShowBotPickups);
    EXPECT_FALSE(IsNoclipOrFreecamActive());
    EXPECT_TRUE(gBotTrails[2].empty());
    EXPECT_TRUE(gOnlineBotPaths[2].empty());
}

TEST_F(DebugTools, NoclipTakesTheBodyOutOfThePhysicsAndPutsItBack)
{
    WORLD_OBJECT* body = local_->body;
    // The handlers and collision fields are recorded first, because EndNoclip must bring back
    // these exact values and not defaults.
    const OBJECT_HANDLER move = body->onMove, post = body->onPostCollision;
    const int32_t cls = body->collisionClass, world = body->body.worldCollide, bodies = body->body.bodyCollide;
    // Were these already empty, the checks for a cleared handler and a zero flag would pass
    // without noclip doing anything.
    ASSERT_NE(move, nullptr);
    ASSERT_NE(world, 0);

    StartNoclip();
    EXPECT_TRUE(gNoclipEnabled);
    StepFrames(3);   // the race update keeps it out
    EXPECT_EQ(body->onMove, nullptr);
    EXPECT_EQ(body->onPostCollision, nullptr);
    EXPECT_EQ(body->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(body->body.worldCollide, 0);
    EXPECT_EQ(body->body.bodyCollide, 0);

    // Speed and spin picked up during the flight must be zeroed at the end, or the car would shoot
    // off once physics moves it again.
    body->body.vel = {5.0f, 6.0f, 7.0f};
    body->body.angVel = {1.0f, 2.0f, 3.0f};
    EndNoclip();
    EXPECT_FALSE(gNoclipEnabled);
    EXPECT_EQ(body->onMove, move);
    EXPECT_EQ(body->onPostCollision, post);
    EXPECT_EQ(body->collisionClass, cls);
    EXPECT_EQ(body->body.worldCollide, world);
    EXPECT_EQ(body->body.bodyCollide, bodies);
    EXPECT_EQ(VectorLength(body->body.vel), 0.0f);
    EXPECT_EQ(VectorLength(body->body.angVel), 0.0f);
}

// Noclip and the free camera share the fly keys and the yaw and pitch globals. With both on, the
// camera alone gets the keys; noclip uses yaw but ignores pitch, so the car always flies level.
TEST_F(DebugTools, TheFreeCameraTakesTheKeysAndNoclipFliesLevel)
{
    WORLD_OBJECT* body = local_->body;
    StartNoclip();
    const float yaw = gFreecamYaw;
    const VECTOR3 start = body->body.pos;

    // Noclip alone: one second of W moves the car 600 units along its heading.
    HoldKeys({SCANCODE_W}, 1.0f);
    // Yaw 0 looks along +z and a quarter turn along +x. At 600 units a second each of the 20 steps
    // covers 30.
    const VECTOR3 ahead = start + VECTOR3{std::sin(yaw), 0.0f, std::cos(yaw)} * 600.0f;
    EXPECT_NEAR(body->body.pos.x, ahead.x, 0.5f);
    EXPECT_NEAR(body->body.pos.z, ahead.z, 0.5f);
    EXPECT_EQ(body->onMove, nullptr);

    // Both on: W moves only the camera.
    StartFreecam();
    ASSERT_TRUE(gFreecamEnabled);
    const VECTOR3 carAt = body->body.pos, cameraAt = gFreecamPosition;
    HoldKeys({SCANCODE_W}, 1.0f);
    EXPECT_EQ(body->body.pos.x, carAt.x);
    EXPECT_EQ(body->body.pos.z, carAt.z);
    EXPECT_NEAR(VectorLength(gFreecamPosition - cameraAt), 600.0f, 0.5f);
    HoldKeys({SCANCODE_W, SCANCODE_LEFT_SHIFT}, 0.5f);
    // The distance is still measured from the first position: 600 from the second before, plus
    // half a second at 2400, makes 1800. The path is straight because neither yaw nor pitch has
    // changed.
    EXPECT_NEAR(VectorLength(gFreecamPosition - cameraAt), 1800.0f, 1.0f) << "Shift flies four times as fast";

    // Pitch stops at the limits however long an arrow is held; the car stays level.
    struct PITCH {
        int32_t key;
        float limit;
    };
    // Positive pitch looks down, as +y is down. The second pass starts at 1.5 and has to cross the
    // whole range to reach -1.5.
    for (const PITCH& p : {PITCH{SCANCODE_DOWN, 1.5f}, PITCH{SCANCODE_UP, -1.5f}}) {
        HoldKeys({p.key}, 10.0f);
        EXPECT_FLOAT_EQ(gFreecamPitch, p.limit);
    }
    EndFreecam();
    EXPECT_FALSE(gFreecamEnabled);
    // Ending the free camera leaves its pitch at -1.5. Noclip is still on, so the next keys go to
    // the car, and a held Down would raise the pitch if noclip used it.
    const float turnedFrom = gFreecamYaw;
    HoldKeys({SCANCODE_DOWN, SCANCODE_RIGHT, SCANCODE_W}, 1.0f);
    EXPECT_FLOAT_EQ(gFreecamPitch, -1.5f) << "noclip never pitches";
    // Column 1 is the y part of a row: row 2 is the look and row 0 the right side, so zero in both
    // means neither pitch nor roll.
    EXPECT_NEAR(body->body.matrix.m[2][1], 0.0f, 1e-6f) << "the car's look stays level";
    EXPECT_NEAR(body->body.matrix.m[0][1], 0.0f, 1e-6f);
    EXPECT_NEAR(gFreecamYaw, turnedFrom + 1.8f, 1e-3f) << "Right turns at 1.8 a second";

    // No focus, or a pause: the keys do nothing.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass has no focus but runs, the second has focus but is paused, so each
        // condition is tested alone.
        gPointerInput.keyboardFocus = pass == 0 ? 0 : 1;
        gSession.paused = pass == 0 ? 0 : 1;
        const VECTOR3 before = body->body.pos;
        HoldKeys({SCANCODE_W}, 0.5f);
        EXPECT_EQ(body->body.pos.x, before.x) << pass;
    }
    gSession.paused = 0;
}

TEST_F(DebugTools, TheFreeCameraViewAndTheLocalControls)
{
    // The same buttons stay down through both passes and the final read, so the zeros come from
    // the active mode and not from missing input.
    gLocalInputs[0].buttons = 0x1 | 0x4;   // accelerate and steer left
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "noclip" : "free camera");
        if (which == 0) StartNoclip();
        else StartFreecam();
        ReadLocalControls(local_);
        EXPECT_EQ(local_->controls.steer, 0);
        EXPECT_EQ(local_->controls.throttle, 0);
        // The reset switches the mode off, so the second pass runs with the free camera alone.
        ResetDebugToolState();
    }
    ReadLocalControls(local_);
    EXPECT_NE(local_->controls.throttle, 0) << "with both off the keys drive again";

    ASSERT_NE(gCurrentCamera, nullptr);
    StartFreecam();
    // The free camera starts at the eye of the current camera, so switching it on does not make
    // the view jump.
    const VECTOR3 eye = gCurrentCamera->pos;
    EXPECT_EQ(gFreecamPosition.x, eye.x);
    HoldKeys({SCANCODE_E}, 1.0f);   // E rises: -y
    // The keys move only gFreecamPosition and the angles; this call writes them into the current
    // camera. One second of E at 600 a second takes 600 off y.
    ApplyFreecamView();
    EXPECT_NEAR(gCurrentCamera->pos.y, eye.y - 600.0f, 0.5f);
    const VECTOR3 look = MatrixRow(gCurrentCamera->matrix, 2);
    // The look row comes from both angles: sin(yaw) * cos(pitch) for x and sin(pitch) for y.
    EXPECT_NEAR(look.x, std::sin(gFreecamYaw) * std::cos(gFreecamPitch), 1e-4f);
    EXPECT_NEAR(look.y, std::sin(gFreecamPitch), 1e-4f);
    EndFreecam();
    // Ending the free camera must hand the view back to the local car in follow mode, or it would
    // stay where it was flown.
    EXPECT_EQ(gCurrentCamera->target, local_->body);
    EXPECT_EQ(gCurrentCamera->mode, CAMERA_MODE_FOLLOW);
}

TEST_F(DebugTools, ProjectDebugPointRefusesPointsBehindTheNearDistanceAndNaN)
{
    const MATRIX3 savedMatrix = gViewMatrix;
    const VECTOR3 savedTranslation = gViewTranslation;
    const SCREEN_CENTRE savedCentre = gScreenCentre;
    // With this matrix a point lands at the centre plus 512 * x / z and 512 * y / z. For (10, -5,
    // 512) that is 320 + 10 = 330 and 240 - 5 = 235. A point exactly on the near plane still
    // projects; one 0.01 nearer does not.
    gViewMatrix = MATRIX3{{{512, 0, 0}, {0, 512, 0}, {0, 0, 1}}};
    gViewTranslation = {0, 0, 0};
    gScreenCentre = {320.0f, 240.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        VECTOR3 p;
        bool projects;
        float x, y;
    };
    const CASE cases[] = {
        {{0.0f, 0.0f, 100.0f}, true, 320.0f, 240.0f},
        {{10.0f, -5.0f, 512.0f}, true, 330.0f, 235.0f},
        {{1.0f, 1.0f, gNearPlane}, true, 320.0f + 512.0f / gNearPlane, 240.0f + 512.0f / gNearPlane},
        {{0.0f, 0.0f, gNearPlane - 0.01f}, false, 0, 0},
        {{0.0f, 0.0f, -100.0f}, false, 0, 0},
        {{nan, 0.0f, 100.0f}, false, 0, 0},
        {{0.0f, 0.0f, nan}, false, 0, 0},
        {{std::numeric_limits<float>::infinity(), 0.0f, 100.0f}, false, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + " " + std::to_string(c.p.z));
        DrawVertex v{};
        EXPECT_EQ(ProjectDebugPoint(c.p, &v), c.projects);
        // A refused point has no screen position to compare, so only the return value counts for
        // it.
        if (!c.projects) continue;
        EXPECT_NEAR(v.x, c.x, 1e-3f);
        EXPECT_NEAR(v.y, c.y, 1e-3f);
        // Depth and w are the same for every projected point, whatever its distance.
        EXPECT_EQ(v.z, 0.5f);
        EXPECT_EQ(v.w, 1.0f);
    }
    // The view is global state shared with the drawing code, so the race's own values go back
    // before TearDown.
    gViewMatrix = savedMatrix;
    gViewTranslation = savedTranslation;
    gScreenCentre = savedCentre;
}

// A trail grows only when the overlay is drawn. No race update runs here, so the bot moves just as
// far as the test pushes it between two overlay frames.
TEST_F(DebugTools, TrailsRestartAfterAJumpAndKeepTheNewest128Points)
{
    PLAYER_SLOT* bot = AddBot();
    ASSERT_NE(bot, nullptr);
    gShowBotPaths = true;
    // A reference to the live trail, so each check sees what the last overlay frame did to it.
    std::vector<VECTOR3>& trail = gBotTrails[bot->index];
    RIGID_BODY& b = bot->body->body;
    const VECTOR3 origin = b.pos;

    DrawOverlayFrame();
    ASSERT_EQ(trail.size(), 1u);
    b.pos = origin + VECTOR3{30.0f, 0.0f, 0.0f};   // within 40: no new point
    DrawOverlayFrame();
    EXPECT_EQ(trail.size(), 1u);
    // Distance is measured from the last stored point, still the origin since the step to 30
    // stored nothing: 41 is over 40 and adds one.
    b.pos = origin + VECTOR3{41.0f, 0.0f, 0.0f};
    DrawOverlayFrame();
    EXPECT_EQ(trail.size(), 2u);
    b.pos = b.pos + VECTOR3{2001.0f, 0.0f, 0.0f};   // a jump: a new trail
    DrawOverlayFrame();
    ASSERT_EQ(trail.size(), 1u);
    // The restarted trail begins at the place jumped to, so no line is drawn across the gap.
    EXPECT_EQ(trail[0].x, b.pos.x);

    const VECTOR3 first = trail[0];
    // Steps of 50 are over 40 and far below a jump, so each one adds a point: 1 + 127 makes 128.
    for (int i = 1; i <= 127; ++i) {
        b.pos = first + VECTOR3{50.0f * float(i), 0.0f, 0.0f};
        DrawOverlayFrame();
    }
    ASSERT_EQ(trail.size(), 128u);
    EXPECT_EQ(trail.front().x, first.x);
    b.pos = b.pos + VECTOR3{50.0f, 0.0f, 0.0f};   // the 129th point drops the oldest
    DrawOverlayFrame();
    ASSERT_EQ(trail.size(), 128u);
    // The 129th point lies 6400 past the first. Dropping the oldest leaves the front at 50 and the
    // new point at the back.
    EXPECT_EQ(trail.front().x, first.x + 50.0f);
    EXPECT_EQ(trail.back().x, b.pos.x);
}

TEST_F(DebugTools, TheOverlayDrawsTrailsRoutesAndPickupsAndRestoresItsState)
{
    PLAYER_SLOT* bot = AddBot();
    ASSERT_NE(bot, nullptr);
    StepFrames(30);   // the bot drives off: a trail and a route node
    gShowBotPaths = true;
    DrawOverlayFrame();
    RIGID_BODY& b = bot->body->body;
    // A push of 60 along the look is over the 40 a new point needs, so the trail has at least the
    // two points a line takes.
    b.pos = b.pos + MatrixRow(b.matrix, 2) * 60.0f;
    DrawOverlayFrame();
    ASSERT_GE(gBotTrails[bot->index].size(), 2u);
    VECTOR3 route[BOT_DEBUG_PATH_LIMIT];
    ASSERT_GE(CollectBotDebugPath(bot->index, route), 1);
    EXPECT_GT(VerticesOfColour(kTrailColour), 0u) << "the trail in light blue";
    EXPECT_GT(VerticesOfColour(kRouteColour), 0u) << "the route in green";

    // Pickups: the icon of the held weapon from its page cell, and the label.
    gShowBotPaths = false;
    gShowBotPickups = true;
    struct CASE {
        int32_t weapon, ammo;
        bool icon;
        float u, v;
    };
    // The u and v are one corner of the weapon's cell as fractions of a page 256 wide and high:
    // weapon 1 begins at 64, 225 and weapon 7 at 0, 192. No icon is expected for a count of 0, nor
    // for weapon 11 even with a count of 3.
    const CASE cases[] = {
        {1, 2, true, 64.0f / 256.0f, 225.0f / 256.0f},
        {7, 1, true, 0.0f, 192.0f / 256.0f},
        {1, 0, false, 0, 0},
        {11, 3, false, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.weapon) + " x" + std::to_string(c.ammo));
        bot->heldWeapon = c.weapon;
        bot->ammo = c.ammo;
        DrawOverlayFrame();
        bool iconDrawn = false;
        // Icons are drawn in plain white, so a white vertex with the cell's corner coordinates
        // identifies one; the tolerance allows for float rounding.
        for (const DrawVertex& v : recorder_->vertices)
            if (v.colour == 0xFFFFFFFFu && std::fabs(v.v - c.v) < 1e-6f && std::fabs(v.u - c.u) < 1e-6f)
                iconDrawn = true;
        EXPECT_EQ(iconDrawn, c.icon);
        EXPECT_GT(VerticesOfColour(0xFFFFFF40u), 0u) << "the label, also for a count of 0";
    }

    // What the overlay changes is put back.
    gShowBotPaths = true;
    // Values are set by hand so that the checks after the overlay compare against known settings
    // and not against whatever the last draw left behind.
    DrawState state = gDrawState;
    state.texture = nullptr;
    state.blendEnable = 0;
    state.depthTest = 1;
    state.depthWrite = 1;
    state.fogEnable = 1;
    state.blendFunction = 0;
    state.stateMode = 7;
    gDrawState = state;
    SetUiPass(true);
    SetTextScale(2.0f, 3.0f);
    BeginRenderFrame(facade_);
    // The state and the UI pass are set again after the frame has begun, so the overlay starts
    // from exactly these values whatever the start of a frame does to them.
    gDrawState = state;
    SetUiPass(true);
    DrawBotDebugOverlay();
    EXPECT_EQ(gDrawState.texture, state.texture);
    EXPECT_EQ(gDrawState.blendEnable, 0);
    EXPECT_EQ(gDrawState.depthTest, 1);
    EXPECT_EQ(gDrawState.depthWrite, 1);
    EXPECT_EQ(gDrawState.fogEnable, 1);
    EXPECT_EQ(gDrawState.blendFunction, 0);
    EXPECT_EQ(gDrawState.stateMode, 7);
    EXPECT_EQ(gUiPass, 1);
    // The labels use the menu font, whose scale is shared with every other text, so the uneven 2
    // and 3 must both survive.
    EXPECT_EQ(gMenuFont->scaleX, 2.0f);
    EXPECT_EQ(gMenuFont->scaleY, 3.0f);
    EndRenderFrame();
    SetTextScale(1.0f, 1.0f);
    SetUiPass(false);
}

TEST_F(DebugTools, TheOverlayDrawsNothingWhileOffOrWithoutACamera)
{
    ASSERT_NE(AddBot(), nullptr);
    DrawOverlayFrame();
    // Counts cannot be negative, so a sum of 0 means that neither trail nor label was drawn.
    EXPECT_EQ(VerticesOfColour(kTrailColour) + VerticesOfColour(0xFFFFFF40u), 0u);
    gShowBotPaths = gShowBotPickups = true;
    CAMERA* camera = gCurrentCamera;
    // Both switches are on now, so the missing camera is the only reason left to draw nothing. It
    // is put back straight after the frame.
    gCurrentCamera = nullptr;
    DrawOverlayFrame();
    gCurrentCamera = camera;
    EXPECT_EQ(VerticesOfColour(kTrailColour) + VerticesOfColour(0xFFFFFF40u), 0u);
}

// The source of the route points depends on the mode. Battle Tag reads the planner's path from the
// current index, or its aim once the path is used up; the Single Race here starts from the
// driver's route node.
TEST_F(DebugTools, BattleTagRoutePointsComeFromTheBotPlanner)
{
    PLAYER_SLOT* bot = AddBot();
    ASSERT_NE(bot, nullptr);
    StepFrames(30);   // the driver finds its route node
    VECTOR3 out[BOT_DEBUG_PATH_LIMIT];
    // Other modes: the CPU driver's route node and its steering target's.
    const int32_t offline = CollectBotDebugPath(bot->index, out);
    ASSERT_GE(offline, 1);
    EXPECT_EQ(out[0].x, bot->ai.aiNode->linePoint.x);
    EXPECT_EQ(CollectBotDebugPath(local_->index, out), 0) << "the local player is no bot";

    const std::vector<NAV_NODE> savedNodes = gNavNodes;
    const int32_t savedMode = gSession.gameMode;
    const uint8_t savedSplit = gSplitRaceActive;
    // Each node's x is its own index, so the x of a returned point tells which node it came from.
    gNavNodes.assign(40, NAV_NODE{});
    for (size_t i = 0; i < gNavNodes.size(); ++i) gNavNodes[i].position = {float(i), 0.0f, 0.0f};
    BOT_STATE& state = gBotStates[bot->index];
    state.path.clear();
    // The path runs 39, 38 and so on down to 0, so entry 3 is node 36. From there 37 entries are
    // left, but 32 is the limit: the last one returned is entry 34, node 5.
    for (int32_t i = 39; i >= 0; --i) state.path.push_back(i);
    state.pathCursor = 3;
    gSession.gameMode = GAME_MODE_BATTLE_TAG;

    gSplitRaceActive = 0;
    EXPECT_EQ(CollectBotDebugPath(bot->index, out), 0) << "nobody here plans the bots";
    gSplitRaceActive = 1;
    ASSERT_EQ(CollectBotDebugPath(bot->index, out), 32);
    EXPECT_EQ(out[0].x, 36.0f) << "from the current index, in path order";
    EXPECT_EQ(out[31].x, 5.0f);
    EXPECT_TRUE(gOnlineBotPaths[bot->index].empty()) << "the planner's points are not stored";
    // Index 40 is one past the end of the path, so nothing of it is left. The aim is then the only
    // point, and without an aim there is none.
    state.pathCursor = 40;
    state.hasAim = true;
    state.aim = {7.0f, 8.0f, 9.0f};
    ASSERT_EQ(CollectBotDebugPath(bot->index, out), 1);
    EXPECT_EQ(out[0].z, 9.0f);
    state.hasAim = false;
    EXPECT_EQ(CollectBotDebugPath(bot->index, out), 0);

    ResetBotState(state);
    // The nodes, the mode and the split flag belong to the loaded race and are put back before
    // TearDown takes it apart.
    gNavNodes = savedNodes;
    gSession.gameMode = savedMode;
    gSplitRaceActive = savedSplit;
}

// The race drawn through OpenGL and read back: the overlay's two line
// colours appear on screen for two bots on track_00. With
// KESTRUNE_TEST_SHOTS set to a folder the frame is written there as
// debug-bot-overlay-opengl.png.
class DebugToolsGl : public kstest::GlRaceFixture {
protected:
    // StartGlRace runs the base fixture's set-up itself, so calling that here too would do it
    // twice. With no name given it loads the first track.
    void SetUp() override { StartGlRace(); }
};

TEST_F(DebugToolsGl, BothLineColoursReachTheScreen)
{
    if (!started_) KS_SKIP_WITHOUT_DISPLAY(reason_);
    const int32_t car = gViewPlayer->car.carInfoIndex;
    for (int i = 0; i < 2; ++i) ASSERT_NE(AddDebugBot(car, -1), nullptr);
    gShowBotPaths = true;
    gShowBotPickups = true;
    // Only slot 1 holds a weapon, so the frame shows an overlay label with an icon as well as one
    // for a bot with nothing set.
    gPlayerSlots[1].heldWeapon = 1;
    gPlayerSlots[1].ammo = 3;
    for (int i = 0; i < 40; ++i) {
        DrawnWorldFrame();
        // The bots are carried forward between frames: their trails grow.
        for (int32_t s : {1, 2}) {
            RIGID_BODY& b = gPlayerSlots[s].body->body;
            // Four pushes of 12 make 48, over the 40 a new trail point needs, so the 40 frames
            // give each bot a trail of several points.
            b.pos = b.pos + MatrixRow(b.matrix, 2) * 12.0f;
        }
    }
    std::vector<uint8_t> pixels, without;
    ReadFramePixels(facade_, pixels);
    // Four bytes a pixel at 640 by 480. The size is asserted because the loops below step through
    // the frame in fours.
    ASSERT_EQ(pixels.size(), 640u * 480u * 4u);
    // The same view without the overlay: the route guide's arrows are green too.
    gShowBotPaths = gShowBotPickups = false;
    DrawnWorldFrame();
    ReadFramePixels(facade_, without);
    ASSERT_EQ(without.size(), pixels.size());
    // Counts the pixels whose red, green and blue are each within 4 of the wanted colour, which
    // leaves room for rounding in the frame buffer; alpha is ignored.
    auto count = [](const std::vector<uint8_t>& frame, int r, int g, int b) {
        int n = 0;
        for (size_t i = 0; i < frame.size(); i += 4)
            n += std::abs(frame[i] - r) <= 4 && std::abs(frame[i + 1] - g) <= 4 && std::abs(frame[i + 2] - b) <= 4;
        return n;
    };
    // Only the surplus over the frame without the overlay counts, so pixels of the scene that
    // happen to match cancel out.
    EXPECT_GT(count(pixels, 64, 192, 255) - count(without, 64, 192, 255), 20) << "the light blue trails";
    EXPECT_GT(count(pixels, 64, 255, 96) - count(without, 64, 255, 96), 20) << "the green routes";
    // An empty variable counts as unset, so no file is written to the root folder by accident.
    if (const char* folder = std::getenv("KESTRUNE_TEST_SHOTS"); folder && *folder) {
        // Alpha is forced to opaque so that the picture does not depend on what the frame buffer
        // held there. The colours have already been counted by now.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        const std::string path = std::string(folder) + "/debug-bot-overlay-opengl.png";
        EXPECT_NE(stbi_write_png(path.c_str(), 640, 480, 4, pixels.data(), 640 * 4), 0) << path;
    }
}

} // namespace
