// --test-custom-animations: the Hollendune petals, visibility per bone, start
// delay, loop modes, easing and the platform carrying of skid marks.
#pragma once

// Prints "PASS custom animations: ..." or throws the first failed check.
void TestCustomAnimations();
