// The race checks of the custom animated objects and the moving platforms:
// the race regression "race-custom-animation", the ride set-up of the race
// test commands PLATFORM_RIDE, PLATFORM_DROP and PLATFORM_NEXT, and the
// support checks "race-platform-baseline" and "race-platform-driven". Each
// check prints its line and throws its failure text.
#pragma once
#include <cstdint>

// At least three animated objects that moved; every one with collision has
// its world polygons and a top surface a vertical ray meets.
void TestCustomAnimationCollision();

constexpr int32_t PLATFORM_RIDE_ON = 0;     // the car set down 40 above the platform
constexpr int32_t PLATFORM_RIDE_DROP = 1;   // 500 above, falling at 6000
constexpr int32_t PLATFORM_RIDE_NEXT = 2;   // the next animated object with collision, in turn
// Puts the view player's car on the largest upward face of a platform that a
// vertical ray meets, moving with the platform, its controls idle; lays a test
// skid mark there, frames the platform with the animation camera and keeps the
// car's place in the platform's axes for TestPlatformSupport.
void TestPlatformRide(int32_t mode);

constexpr int32_t PLATFORM_CHECK_BASELINE = 1;   // carried: two wheels on it, little drift, the mark kept
constexpr int32_t PLATFORM_CHECK_DRIVEN = 2;     // driven: moved 150 or more in the platform's axes
// Prints the ride's line (contacts, drift, height, skid error) and checks it;
// shadows must have been cast onto the platform since the ride began.
void TestPlatformSupport(int32_t check);
