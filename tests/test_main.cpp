// The unit tests' entry. Like the game, the test program takes the console
// companion's role when it is started with "--debug-console", so the tests
// that start the game's companion in-process get a real one.
#include "devtools/console_companion.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--debug-console") == 0) return RunDebugConsoleProcess(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
