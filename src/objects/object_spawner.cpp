/*
 * Sets up a passive object that only stores data: three level parameters go into its private
 * block, collision and drawing are switched off, and Time Trial refuses it before anything is
 * written.
 */
#include "objects/object_spawner.h"

#include "race/session_state.h"
#include "objects/object_types.h"

int InitSpawner(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    if (GetObjectGameMode() == GAME_MODE_TIME_TRIAL) return 0;
    SPAWNER_DATA& data = *static_cast<SPAWNER_DATA*>(object->data);
    data.spawnerId = ObjectRecordParam(record, 0);
    data.objectType = ObjectRecordParam(record, 1);
    data.launchSpeed = static_cast<float>(ObjectRecordParam(record, 2));
    object->collisionClass = OBJECT_COLLIDE_NONE;
    object->body.worldCollide = 0;
    object->body.bodyCollide = 0;
    object->onDraw = nullptr;
    return 1;
}
