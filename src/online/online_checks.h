// What the menu-script checks read of online play. In a build without online
// play each function throws ks::NotInBuild, so that a check never passes
// on a value nobody made (a stand-in session is never open, which would pass
// "online-disconnected"). RequireOnlinePlay carries no value: the built
// session defines it empty.
#pragma once
#include <cstdint>
#include <string>

void RequireOnlinePlay();
std::string GetOnlineStatusText();       // the status line of the online pages
std::string GetOnlineRoomName();         // the room's name ("Kestrune game" by default)
int32_t GetOnlineRoomPlayerLimit();      // the room rules' player limit
int32_t GetOnlineRosterCount();          // players in the room's roster
bool IsOnlineRaceRunning();              // the launched online race is running
