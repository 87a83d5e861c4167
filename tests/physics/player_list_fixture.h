// Test helper: a hand-made slot joins the end of gPlayerList, as the race
// load's slots stand there.
#pragma once
#include "physics/player_slots.h"

inline void AppendToPlayerList(PLAYER_SLOT* p)
{
    if (!gPlayerList) {
        gPlayerList = p;
        return;
    }
    PLAYER_SLOT* last = gPlayerList;
    while (last->next) last = last->next;
    last->next = p;
    p->prev = last;
}
