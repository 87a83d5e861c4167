// Stand-in until the in-game audio checks are built.
#include "audio/audio_services.h"

#include "platform/not_in_build.h"

void TestBackdropSoundScale(float) { throw ks::NotInBuild("the audio engine"); }
