// The start of every run: a game started without arguments takes the last
// confirmed host address from the online-player file (and will write it); any
// argument leaves the file alone. The scripted online runs ("--test-online")
// start here too once they are built.
#include "online/online_player_file.h"
#include "online/online_services.h"

void RunOnlineTest(int argc, char**) { LoadOnlinePlayerFile(argc <= 1); }
