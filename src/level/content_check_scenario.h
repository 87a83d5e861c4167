// The start-up content check: run right after DiscoverContent, before the window.
#pragma once

// Prints "PASS startup content: ..." when an installed car and a playable track
// were found and the graphics are not started yet; throws otherwise.
void CheckStartupContent(bool graphicsStarted);
