// The car and catalogue verification steps of menu scripts: car boxes, the
// 16-car field, single cars and their parts, skins.
#pragma once
#include <string>

// Actions: TEST_CARBOX_MEMORY, TEST_RACERS_16, TEST_CAR:<car>, TEST_EMPTY_PART_CAR:<car>,
// TEST_SINGLE_SKIN, TEST_CUSTOM_SKINS.
bool IsCarAssetAction(const std::string& action);
void TestCarAssets(const std::string& action);
// Expectations beginning box-, preview-, empty-car-, ai-menu-, ai-field- or car-assets-:
// box- the player car's box loads; preview- the menu player's preview car was
// drawn, with its own shadow picture and bounds for plovast, drennic and
// wombrack; preview-stable- it stays parked while its skins cycle and its
// spinner follows the steering; empty-car- the player's car with four empty
// spring models was drawn and holds nothing on its springs; car-assets- the
// menu's custom car in skin 0 (car-assets-default) or 1 on its one preview
// car, or, for labels containing "race", in the race start data.
bool IsCarAssetScenarioLabel(const std::string& expectation);
void RunCarAssetScenario(const std::string& expectation);
