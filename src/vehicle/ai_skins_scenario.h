// --test-ai-skins: random skins for CPU cars and the widest starting grids.
// On the first installed car with at least two skins, a 16-car field (entry 0
// human, mode 2) gets 64 rounds of RandomizeAiSkins: the human keeps the
// car's selected skin, every CPU skin is one of the car's, and more than one
// skin is drawn. Then the 16 grid places of every layout stand at least 100
// apart, and the three-column layouts 4 and 5 put each slot where the track
// format says. The session, the race setup and the grid globals are put back.
// Prints the PASS line or throws the failure text.
#pragma once

void TestAiSkins();
