// --test-optional-content <variant>: the catalogue of an installation that
// holds only part of the stock content. Run on a minimal data folder (two
// cars, one race track, the frontend level, no arenas, no intro); the variant
// "bronze" adds the complete first stock cup and "custom" a saved custom
// championship. Prints the PASS line or throws the failure text.
#pragma once
#include <cstdint>

void TestOptionalContent(const char* variant);

// Its two halves. The catalogue checks: only installed cars are selectable
// and offered as CPU cars, the installation is seen as minimal, only race
// modes are offered, a championship exactly with "custom" or "bronze", stock
// cup 1 only with "bronze", and every installed track open in all variants.
void CheckOptionalContentCatalogue(const char* variant);
// 100 random car picks of the race setup are installed cars.
void CheckRandomCarPicks(int32_t (*pick)());
