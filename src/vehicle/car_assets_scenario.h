// The car and catalogue verification steps of menu scripts: car boxes, the
// 16-car field, single cars and their parts, skins.
#pragma once
#include <string>

// Actions: TEST_CARBOX_MEMORY, TEST_RACERS_16, TEST_CAR:<car>, TEST_EMPTY_PART_CAR:<car>,
// TEST_SINGLE_SKIN, TEST_CUSTOM_SKINS.
bool IsCarAssetAction(const std::string& action);
void TestCarAssets(const std::string& action);
// Expectations beginning box-, preview-, empty-car-, ai-menu-, ai-field- or car-assets-.
bool IsCarAssetScenarioLabel(const std::string& expectation);
void RunCarAssetScenario(const std::string& expectation);
