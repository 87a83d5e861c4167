// The object-type table: 74 rows, one per kind of level object. A row gives
// the init that installs an object's handlers and the size of its private
// data; the built-in table is copied over gObjectTypes before any object of a
// race, the front-end world, the intro, the podium or the sky check is made.
// Rows whose built-in init is absent keep what the front end registered.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int OBJECT_TYPE_COUNT = 74;

// Object types the pool and the loaders name.
constexpr int32_t OBJECT_TYPE_SPARK_EMITTER = 16;   // its first private word is the emitter kind
constexpr int32_t OBJECT_TYPE_SPLASH = 34;
constexpr int32_t OBJECT_TYPE_STAR = 50;
constexpr int32_t OBJECT_TYPE_BATTLE_STAR = 51;
constexpr int32_t OBJECT_TYPE_WATER_VOLUME = 68;
constexpr int32_t OBJECT_TYPE_CUSTOM_ANIMATED = 76;   // made by the level load, never through the table

// An init returns 0 to refuse the object; CreateObject then destroys it.
using OBJECT_INIT = int (*)(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);

struct OBJECT_TYPE {
    OBJECT_INIT init;
    int32_t dataSize;          // bytes of private data, 0 for none
};

extern OBJECT_TYPE gObjectTypes[OBJECT_TYPE_COUNT];

// What a row's init takes. Rows that take any record read the level parameters when
// given a level record and zeros otherwise; rows that take a player or a model
// refuse every other kind before their init runs.
enum OBJECT_RECORD_RULE : int32_t {
    OBJECT_TAKES_ANY = 0,
    OBJECT_TAKES_PLAYER = 1,
    OBJECT_TAKES_MODEL = 2,
};

struct OBJECT_TYPE_ROW {
    const char* name;          // what the row is, for messages and tests
    OBJECT_INIT init;          // null until the type is built or registered
    int32_t dataSize;
    OBJECT_RECORD_RULE takes;
};

// The built-in table, indexed by object type.
extern const OBJECT_TYPE_ROW gBuiltinObjectTypes[OBJECT_TYPE_COUNT];

// Copies every built-in row that has an init over gObjectTypes. Installing it
// twice changes nothing.
void InstallObjectTypeTable();
// The front end's static registration of its own rows (39, 44 and 53, and
// 36, 45 and 48 with the built-in values). False for a type outside 0..73.
bool RegisterObjectType(int32_t type, OBJECT_INIT init, int32_t dataSize);
// Whether a row accepts the record kind it is given (null means none).
bool ObjectTypeAcceptsRecord(int32_t type, const OBJECT_INIT_RECORD* record);

// Whether the level load carries on when the creation of a level object of
// this type is refused, in the current session: the rows that refuse by
// design (30, 50, 55, 72), the rows excluded in Time Trial, the helicopter and
// speed-up pad on level 4 in Time Trial and Practice, and the rows excluded in
// Multiplayer, Battle Tag and online Stunt Arena.
bool IsObjectRefusalTolerated(int32_t type);

// The game mode the level's objects are made for: while a replay is viewed,
// the recorded race's (so the viewed race holds its objects under their ids).
int32_t GetObjectGameMode();
