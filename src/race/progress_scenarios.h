// The progress verification scenarios: each redirects the save folder to its
// own folder under build/, puts back everything it changed and prints its
// "PASS" line; a failed check throws runtime_error with the check's message.
#pragma once

void TestProgressRoundTrip();        // --test-progress
void TestUnlocks();                  // --test-unlocks
void TestConsoleEditionProgress();   // --test-ombrix-cup
