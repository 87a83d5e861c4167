// Stand-ins until these parts of the race session are built: every check that
// reads them reports them as not available.
#include "race/race_checks.h"

#include "platform/not_in_build.h"

void RequireSplitResetFade() { throw ks::NotInBuild("the split-screen reposition fades"); }
void RequirePodiumCeremony() { throw ks::NotInBuild("the podium ceremony"); }
int32_t GetPodiumAnimatedCarCount() { throw ks::NotInBuild("the podium ceremony"); }
void TestPodium() { throw ks::NotInBuild("the podium ceremony"); }
void RequireSplitRaceDraw() {
    throw ks::NotInBuild("the split-screen race draw, the podium ceremony and the split results checks");
}
