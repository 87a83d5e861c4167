// Run once at the end of a ctest run (see tests/CMakeLists.txt), never with
// the other tests: the content every test shares is still what the generator
// wrote. A test that wrote into a file of its view changed it for all.
#include <gtest/gtest.h>

#include "generated_content.h"

TEST(SharedContentCheck, DISABLED_EveryFileIsAsTheGeneratorWroteIt)
{
    EXPECT_EQ(kstest::SharedGeneratedContentChanges(), "");
}
