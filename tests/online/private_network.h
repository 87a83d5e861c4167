// Runs a network test inside a network namespace of its own, with only the
// loopback interface (brought up): ports never collide with another test or
// program, and nothing the test sends can leave the machine. The namespace
// belongs to one thread made for the test; threads and processes it starts
// inherit it, and the test binary's other threads never see it.
//
// Making a namespace needs root (CAP_SYS_ADMIN). Where it cannot be made the
// test skips, except under scripts/test, which sets KESTRUNE_REQUIRE_NETNS:
// there it fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "online/network_namespace.h"

namespace kstest {

// Runs the body on a thread inside a fresh namespace; empty on success, else
// why the namespace could not be made (the body then did not run).
inline std::string RunInPrivateNetwork(const std::function<void()>& body) {
    std::string error;
    std::thread worker([&] {
        error = EnterPrivateNetwork();
        if (!error.empty()) return;
        // An exception must not leave the thread (that would end the binary).
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "unknown exception";
        }
    });
    worker.join();
    return error;
}

inline bool PrivateNetworkRequired() { return std::getenv("KESTRUNE_REQUIRE_NETNS") != nullptr; }

} // namespace kstest

// The body runs in its own namespace; a namespace that cannot be made skips
// the test, or fails it where one is promised.
#define KS_IN_PRIVATE_NETWORK(...)                                                         \
    do {                                                                                    \
        const std::string ksNetError = kstest::RunInPrivateNetwork(__VA_ARGS__);                 \
        if (!ksNetError.empty()) {                                                          \
            if (kstest::PrivateNetworkRequired()) GTEST_FAIL() << "no network namespace: " << ksNetError; \
            else GTEST_SKIP() << "no network namespace: " << ksNetError;                    \
        }                                                                                   \
    } while (0)
