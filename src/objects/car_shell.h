// The glowing shell drawn round a car: a copy of the car's body model, each
// vertex moved 2 units outward from the model's origin, whose translucent
// polygons carry a swirling texture (every vertex's texture co-ordinates run
// round a small circle at their own speed) and one grey brightness. The car
// auras (objects/car_auras.h) keep one each.
//
// A shell lives inside its object's private block: the block holds a header
// with the CAR_SHELL, then the polygons, corner colours, vertices and vertex
// spins the shell's pointers point at, so freeing the block frees the shell.
//
// Spin phases and speeds draw from ks::gPresentationRandom: they change only
// what is shown. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "level/models.h"

// One vertex's texture swirl: u = sin(angle) radius + centreU,
// v = cos(angle) radius + the shell's centre v.
struct SHELL_SPIN {
    float angle;
    float speed;              // radians per second, either sign
    float radius;
    float centreU;
};

struct CAR_SHELL {
    MODEL model;              // the copy; its arrays are in the owning block
    SHELL_SPIN* spins;        // one per vertex
};

// How the shell is built.
struct CAR_SHELL_STYLE {
    int16_t texturePage;
    float speedRange;         // speed = random * range + 1 (before the random sign)
    float radius;             // of every vertex's swirl
    float centreU;
};

constexpr float CAR_SHELL_GROWTH = 2.0f;
constexpr uint16_t CAR_SHELL_POLY_FLAGS = 0x104;   // translucent, and 0x100

// Bytes of the arrays that follow a shell's header for this body model (null: none).
size_t CarShellArrayBytes(const MODEL* body);
// Builds the shell of `body` in `arrays` (CarShellArrayBytes bytes, aligned
// for pointers): polygons copied with CAR_SHELL_POLY_FLAGS and the page, their
// corner colours 0, vertices grown, spins drawn. A null body gives an empty shell.
void BuildCarShell(CAR_SHELL* shell, const MODEL* body, void* arrays, const CAR_SHELL_STYLE& style);
// One frame of the swirl: every spin turns by speed * dt; every polygon takes
// its corners' (u, v) and the grey 0x00gggggg on its four corner colours.
void AnimateCarShell(CAR_SHELL* shell, float dt, float centreV, int32_t grey);
// Where a vertex's swirl is now.
void ShellSpinUv(const SHELL_SPIN& spin, float centreV, float* u, float* v);
