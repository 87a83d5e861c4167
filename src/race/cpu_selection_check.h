// The CPU-selection verification scenario (a step of --test-car-reader).
#pragma once

// With the player in car 26: car 0 as the only CPU-selectable car fills a
// whole rating grid and a championship field; with none the grid keeps only
// the player. Then, for every eligible car, fifteen draws of the same-rating
// opponent filter stay within the rating and take the least used car first.
// Everything it changes is put back. Prints its PASS line on standard error;
// a failed check throws ThrowAssetError("CPU car test", "CPU eligibility,
// rating or unique-first selection failed").
void TestCpuSelectableCars();
