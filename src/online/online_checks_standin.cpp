// Stand-ins until online play is built: every check that reads it reports it
// as not available.
#include "online/online_checks.h"

#include "platform/not_in_build.h"

static const char kOnlinePlay[] = "online play";

void RequireOnlinePlay() { throw ks::NotInBuild(kOnlinePlay); }
std::string GetOnlineStatusText() { throw ks::NotInBuild(kOnlinePlay); }
std::string GetOnlineRoomName() { throw ks::NotInBuild(kOnlinePlay); }
int32_t GetOnlineRoomPlayerLimit() { throw ks::NotInBuild(kOnlinePlay); }
int32_t GetOnlineRosterCount() { throw ks::NotInBuild(kOnlinePlay); }
bool IsOnlineRaceRunning() { throw ks::NotInBuild(kOnlinePlay); }
