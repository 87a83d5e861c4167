/*
 * Contacts are kept in two steps: taking returns the pool's next entry, and only linking it
 * advances the index, so an entry dropped after a failed test costs nothing, while two takes with
 * no link between them return the same entry.
 */
#include "physics/body_contacts.h"

#include "physics/rigid_body.h"

BODY_CONTACT gBodyContacts[BODY_CONTACT_POOL_SIZE];
COLLISION_STATS gCollisionStats;

BODY_CONTACT* TakeBodyContact(RIGID_BODY* body)
{
    const int32_t index = gCollisionStats.nextBodyContact;
    if (body->contactCount >= MAX_BODY_CONTACTS || index < 0 || index >= BODY_CONTACT_POOL_SIZE) return nullptr;
    BODY_CONTACT* c = &gBodyContacts[index];
    c->used = 0;
    c->next = c->prev = nullptr;
    return c;
}

void LinkBodyContact(RIGID_BODY* body, BODY_CONTACT* c)
{
    c->prev = nullptr;
    c->next = body->contacts;
    if (c->next) c->next->prev = c;
    body->contacts = c;
    c->used = 1;
    body->contactCount++;
    gCollisionStats.nextBodyContact++;
}

void UnlinkBodyContact(RIGID_BODY* body, BODY_CONTACT* c)
{
    if (c->prev) c->prev->next = c->next;
    else body->contacts = c->next;
    if (c->next) c->next->prev = c->prev;
    c->next = c->prev = nullptr;
    c->used = 0;
    body->contactCount--;
}

void UpdateContactCounts(RIGID_BODY* body)
{
    for (const BODY_CONTACT* c = body->contacts; c; c = c->next) {
        // Contacts with mesh bodies count as world contacts too, since they also carry gWorldBody.
        if (c->bodyB == &gWorldBody) body->worldContacts++;
        else body->bodyContacts++;
    }
}
