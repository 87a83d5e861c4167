/*
 * Keeps constant tuning rows and a shared pointer to the one in force, so selecting a row copies
 * nothing; each squared stuck distance must match its plain one, as 200 and 40000 do.
 */
#include "ai/ai_profile.h"

// The speed steps are multiples of 44.72272.
const AI_DIFFICULTY_PROFILE gAiProfiles[AI_PROFILE_COUNT] = {
    {2000.0f, 600.0f, 600.0f, 0, 1,
     {89.44543f, 134.16815f, 178.89085f, 268.33630f},
     {-178.89085f, -268.33630f, -357.78171f},
     5.0f, 200.0f, 40000.0f, 3.0f},
    {2000.0f, 1400.0f, 1000.0f, 0, 1,
     {89.44543f, 134.16815f, 178.89085f, 268.33630f},
     {-89.44543f, -178.89085f, -268.33630f},
     4.0f, 100.0f, 10000.0f, 2.0f},
    {1400.0f, 2000.0f, 1000.0f, 1, 0,
     {89.44543f, 178.89085f, 268.33630f, 357.78171f},
     {0.0f, -89.44543f, -178.89085f},
     2.5f, 50.0f, 2500.0f, 2.0f},
    {1000.0f, 2600.0f, 1000.0f, 1, 0,
     {89.44543f, 178.89085f, 268.33630f, 357.78171f},
     {0.0f, 0.0f, -89.44543f},
     1.0f, 20.0f, 400.0f, 1.0f},
};

// A constant address, so the pointer is valid before any dynamic initialiser runs.
const AI_DIFFICULTY_PROFILE* gAiProfile = &gAiProfiles[0];

void SelectAiProfile(int32_t row)
{
    gAiProfile = &gAiProfiles[row >= 0 && row < AI_PROFILE_COUNT ? row : 0];
}

int32_t AiProfileRowForCup(int32_t cup)
{
    // Without this test a cup of 0 or -1 would fall to the default case and get row 1.
    if (cup <= 0) return 0;
    switch (cup) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4: return 3;
    default: return 1;
    }
}
