// The start of every online race on host and client, and the host's gate
// that lets the race clock run once every human has loaded. A race goes
// launched -> loaded -> running -> ending -> back to the lobby; owner motion
// and snapshots flow only while it runs. Main thread only.
#pragma once

// A race is started (StartRace sent or received: nextRound false) or a
// championship moves on (NextRound: true, which keeps the departed players
// and asks the running race to load again).
void LaunchOnlineRace(bool nextRound);
// Host: once the race has loaded on this peer and every human that has not
// left has loaded, RaceRunning goes to everyone and the countdown starts.
void StartRaceWhenAllLoaded();
