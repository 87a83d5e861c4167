// A named race regression run with its standard output captured, for the
// regression tests: what it printed, and its error ("" when it passed).
#pragma once
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "devtools/devtools_services.h"
#include "platform/not_in_build.h"

namespace kstest {

struct RUN_RESULT {
    std::string out;
    std::string error;   // "" when it passed
    bool notInBuild = false;
};

inline RUN_RESULT RunCaptured(const std::string& text)
{
    RUN_RESULT r;
    testing::internal::CaptureStdout();
    try {
        RunRaceRegression(text);
    } catch (const ks::NotInBuild& e) {
        r.error = e.what();
        r.notInBuild = true;
    } catch (const std::runtime_error& e) {
        r.error = e.what();
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

inline std::string Error(const std::string& text) { return RunCaptured(text).error; }

} // namespace kstest
