// The three demo cars that drive about the frontend world: stock cars 29, 30
// and 31 ("Tuzzo1".."Tuzzo3") on grid slots 0..2 of the backdrop's start, each
// steered by a trivial random driver (control source 6, DemoCarControl in
// frontend/frontend_services.h): full lock and full throttle, both reversed
// every 3 s and at once after a hard knock (impact 400 or more).
//
// LoadFrontendStartData (frontend/frontend_services.h) reads the start data
// and makes the cars at the end of every non-race level load. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vector3.h"

constexpr int32_t kFirstDemoCar = 29;
constexpr int32_t kDemoCarCount = 3;
constexpr float kDemoTurnSeconds = 3.0f;
constexpr float kDemoKnockImpact = 400.0f;

// The start of a backdrop level as its information file gives it.
struct FRONTEND_START_DATA {
    VECTOR3 position{};
    float rotation = 0.0f;       // turns
    int32_t gridType = 2;
};

// Reads the start lines of a level information text (first word in exact
// case; later lines win) over `start`. Throws "Incomplete frontend start
// data" for an empty text or one without STARTPOS, and "Invalid frontend
// STARTPOS" / "Invalid frontend STARTROT" / "Invalid frontend STARTGRID" for
// a line whose values cannot be read (a grid below 0 among them).
void ParseFrontendStartData(const std::string& text, FRONTEND_START_DATA& start);

// The verification check of the "tuzzo-" script steps: prints one line per
// demo car (position and wheel contacts) and throws when a car is doubled,
// lost its driver, did not move off its slot, left the floor or is missing.
void TestFrontendDemoCars();
