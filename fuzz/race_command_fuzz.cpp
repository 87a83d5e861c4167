// libFuzzer target for the argument readers of the race test commands: the
// input is a script step's action text. The command table is asked whether it
// names a command, and the text after each prefixed command's prefix (or the
// whole text) is read as an integer and as a camera. Whatever is read must
// hold: an integer in range when the reader says so, a camera of finite
// numbers whose eye is apart from its look point. The same text is asked
// whether it is a named race regression (the race- labels but three, and
// tindrel-results and the corvelline- names), and the numbers after the
// regressions' numbered prefixes are read as integers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_command_arguments.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static void ReadArguments(const char* text) {
    int32_t value = 12345;
    if (!ReadCommandInteger(text, &value)) Check(value == 12345);
    VECTOR3 eye = {1, 2, 3}, target = {1, 2, 3};
    if (ReadCommandCamera(text, &eye, &target)) {
        for (float f : {eye.x, eye.y, eye.z, target.x, target.y, target.z}) Check(std::isfinite(f));
        Check(eye.x != target.x || eye.y != target.y || eye.z != target.z);
    } else {
        Check(eye.x == 1 && target.z == 3);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);   // stops at a NUL as a script line does
    IsRaceTestCommand(text);
    ReadArguments(text.c_str());
    static const char* const kPrefixes[] = {"TEST_VIEW:", "TEST_SECOND_VIEW:", "TEST_WORLD_ENV:", "VIEW_PARTICLE:",
                                            "FINISH_POSITION_", "TEST_LEVEL:", "WEAPON:"};
    for (const char* prefix : kPrefixes) {
        if (text.rfind(prefix, 0) != 0) continue;
        Check(IsRaceTestCommand(text));
        ReadArguments(text.c_str() + std::strlen(prefix));
    }
    Check(IsRaceRegressionName(text) == ((text.rfind("race-", 0) == 0 && text != "race-camera" &&
                                          text != "race-bruiser-loaded" && text != "race-bruiser-driving") ||
                                         text == "tindrel-results" || text.rfind("corvelline-", 0) == 0));
    for (const char* prefix : {"race-mode-", "race-cup-round-"}) {
        if (text.rfind(prefix, 0) != 0) continue;
        Check(IsRaceRegressionName(text));
        ReadArguments(text.c_str() + std::strlen(prefix));
    }
    return 0;
}
