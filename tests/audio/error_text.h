// The text of what a call throws, for tests that compare error messages.
#pragma once
#include <exception>
#include <string>

namespace kstest {

// The message of the exception a call throws, or "" when it returns.
template <class F>
std::string ErrorOf(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace kstest
