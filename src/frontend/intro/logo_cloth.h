// The logo banner of the intro: a 49 × 17 grid of mass points joined by
// springs, textured with the joined logo on page 89. It hangs still until the
// first swirl hits it; from then on its rest lengths grow, its points fade as
// they move (and at random, from ks::gPresentationRandom) and it tears apart.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct CLOTH_PARTICLE {
    VECTOR3 position;
    VECTOR3 velocity;         // units per second
    VECTOR3 velocityChange;   // in the last step
    VECTOR3 force;            // gathered for the next step
    float alpha;              // opacity 0..1, also the strength of the springs it starts
    float forceScale;         // inverse mass
    float damping;            // per second
};

constexpr int32_t LOGO_CLOTH_COLUMNS = 49;
constexpr int32_t LOGO_CLOTH_ROWS = 17;
constexpr int32_t LOGO_CLOTH_COUNT = LOGO_CLOTH_COLUMNS * LOGO_CLOTH_ROWS;
constexpr float LOGO_CLOTH_WIDTH = 450.0f;
constexpr int32_t LOGO_CLOTH_PAGE = 89;
constexpr VECTOR3 kLogoClothCentre{0.0f, -170.0f, 650.0f};

extern CLOTH_PARTICLE* gIntroCloth;   // row by row, row 0 on top; null while no banner is allocated
extern int32_t gIntroClothColumns, gIntroClothRows, gIntroClothCount;
extern float gIntroClothSpacing;      // rest length of straight springs
extern float gIntroClothDiagonal;     // rest length of diagonal springs
extern float gIntroClothStiffness;
extern float gIntroClothGrowth;       // rest length growth per second; 0 keeps the banner still
extern int32_t gIntroClothVisible;

void AllocLogoCloth(int32_t columns, int32_t rows, float stiffness);
void FreeLogoCloth();
// The flat grid around the banner centre, everything at rest, no growth.
void BuildLogoCloth();
// A swirl: points within the radius get force += d' × axis with d' = 0.01 d
// (d from the centre), falling linearly from half the radius to 0 at it. Every
// call sets the growth to a tenth of the current spacing per second.
void ApplyClothVortex(VECTOR3 centre, float radius, VECTOR3 axis);
// One step of gFrameDt seconds; nothing while the growth is 0.
void StepLogoCloth();
// One spring from a to b; a spring between coincident points does nothing.
void ClothSpring(CLOTH_PARTICLE& a, CLOTH_PARTICLE& b, bool diagonal);
// Every cell with a corner not faded, with the current view on page 89.
void DrawLogoCloth();
