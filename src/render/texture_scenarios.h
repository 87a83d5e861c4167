// Verification scenario of the texture loader.
#pragma once
#include <vector>

#include "render/image_decode.h"

// "--test-finish-digits": cuts the digits out of "gfx/ks_font.bmp" and checks
// them (CheckFinishDigits); prints "PASS all ten finish digits: full
// silhouettes and transparent padding" on success. Throws runtime_error on
// the first failed check.
void TestFinishDigits();

// The checks of TestFinishDigits on already cut digits:
//   exactly ten pictures           else "Expected ten isolated finish digits"
//   alpha 0 within 4 px of borders else "Finish digit padding is not transparent"
//   >= 20,000 solid (alpha >= 128) pixels and at least one row
//                                  else "Finish digit silhouette was clipped"
//   one 8-connected solid shape    else "Foreign pixel fragment remains in a finish digit"
void CheckFinishDigits(const std::vector<RgbaImage>& digits);
