/*
 * Keeps the force fields in a fixed pool whose records are threaded on two lists: a doubly linked
 * active list and a free list that uses only next. Adding moves a record from the free head to the
 * active head, and removing does the reverse, so nothing is allocated and both take constant time.
 * The gravity and wind pointers only name active records and are cleared when their record goes
 * back.
 */
#include "physics/force_fields.h"

FORCE_FIELD_POOL gForceFields;
FORCE_FIELD* gGravityField = nullptr;
FORCE_FIELD* gWindField = nullptr;
VECTOR3 gGravityDir{0.0f, 1.0f, 0.0f};
WIND_KEY gWindKeys[WIND_KEY_COUNT];
int32_t gWindKeyIndex = 0;
float gWindKeyTime = 0.0f;

// Fills the free list during static initialisation; until then its head is null and AddForceField
// returns null. It has to stay below the globals that ResetForceFields writes.
static const bool kPoolStartsEmpty = [] {
    ResetForceFields();
    return true;
}();

void ResetForceFields()
{
    for (int i = 0; i < FORCE_FIELD_POOL_SIZE; ++i) {
        gForceFields.records[i] = FORCE_FIELD{};
        gForceFields.records[i].owner = -1;
        gForceFields.records[i].next = i + 1 < FORCE_FIELD_POOL_SIZE ? &gForceFields.records[i + 1] : nullptr;
    }
    gForceFields.free = &gForceFields.records[0];
    gForceFields.active = nullptr;
    gForceFields.activeCount = 0;
    // The records these named are free now; nothing may write them through here.
    gGravityField = nullptr;
    gWindField = nullptr;
}

FORCE_FIELD* AddForceField(int32_t level, const VECTOR3* position, const MATRIX3* orientation, const float box[6],
                           const float halfSize[3], const VECTOR3& direction, float strength, float damping,
                           int32_t massMode)
{
    FORCE_FIELD* f = gForceFields.free;
    if (!f) return nullptr;
    // The free head moves on first, because the reset just below wipes f->next.
    gForceFields.free = f->next;
    *f = FORCE_FIELD{};
    f->kind = FIELD_KIND_LINEAR;
    f->owner = -1;
    f->level = level;
    f->position = position;
    f->orientation = orientation;
    f->box = {box[0], box[1], box[2], box[3], box[4], box[5]};
    for (int k = 0; k < 3; ++k) f->params.linear.halfSize[k] = halfSize[k];
    f->params.linear.direction = direction;
    f->params.linear.strength = strength;
    f->params.linear.damping = damping;
    f->params.linear.massMode = massMode;
    f->test = TestBoxField;
    f->apply = ApplyLinearField;
    f->prev = nullptr;
    f->next = gForceFields.active;
    if (f->next) f->next->prev = f;
    gForceFields.active = f;
    gForceFields.activeCount++;
    return f;
}

// The field must be active. A record that is already free would be linked into the free list a
// second time and later handed out twice.
void RemoveForceField(FORCE_FIELD* field)
{
    if (!field) return;
    if (field->prev) field->prev->next = field->next;
    else gForceFields.active = field->next;
    if (field->next) field->next->prev = field->prev;
    if (gGravityField == field) gGravityField = nullptr;
    if (gWindField == field) gWindField = nullptr;
    field->prev = nullptr;
    field->next = gForceFields.free;
    gForceFields.free = field;
    gForceFields.activeCount--;
}
