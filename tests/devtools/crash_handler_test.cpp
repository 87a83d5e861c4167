/*
 * Causes real faults in forked child processes and checks what the crash handler leaves behind:
 * the signal that ended the child, the error line on its standard error and the report file. The
 * handler is installed only in the child, so the test process itself stays unchanged. The report
 * goes to a scratch folder owned by the parent, which reads it with ExpectReport once the child is
 * dead. AddressSanitizer and ThreadSanitizer builds leave out the main group, and the
 * AddressSanitizer build runs one test of its own instead.
 */
#include "devtools/crash_handler.h"

#include "platform/job_worker.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// Faults the reports must name. Each is kept out of line, and the null
// pointer is opaque, so the compiler emits a real store.
int* volatile gNoTarget = nullptr;
// Volatile, so the compiler cannot work out the division in advance and has to emit it.
volatile int gZero = 0;
volatile int gSink = 0;
volatile double gFloatSink = 0.0;

// (The undefined-behaviour sanitizer's null check would stop the run first.)
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void NullStoreInCrashTest() { *gNoTarget = 7; }
// On x86 an integer division by zero traps and arrives as SIGFPE.
[[gnu::noinline, maybe_unused]] void IntegerDivisionInCrashTest() { gSink = 100 / gZero; }
[[gnu::noinline, maybe_unused]] void FloatDivisionInCrashTest() {
    // By default a floating-point division by zero quietly gives infinity. This glibc call makes
    // it trap, so the child really gets a SIGFPE.
    feenableexcept(FE_DIVBYZERO);
    gFloatSink = 1.0 / static_cast<double>(gZero);
}

// Two threads released together into the same null store.
[[maybe_unused]] void FaultOnTwoThreadsAtOnce() {
    // Each thread counts itself off and spins until the count is 0, so neither faults before the
    // other is ready. The joins are not expected to return, because the fault ends the process.
    std::atomic<int> waiting{2};
    auto fault = [&waiting] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        NullStoreInCrashTest();
    };
    std::thread a(fault);
    std::thread b(fault);
    a.join();
    b.join();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report: the "Exception" line, then 1 to 40 frames, one naming `function`.
void ExpectReport(const std::filesystem::path& path, const char* code, const char* function) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::vector<std::string> lines = Lines(kstest::ReadWholeFile(path));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string("Exception ") + code + " at 0x[0-9a-f]+")))
        << lines[0];
    // The first line is the exception, so it is not counted as a frame.
    EXPECT_LE(lines.size() - 1, 40u);
    bool named = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        // A frame is either a name with a decimal offset or, without a name, a bare hex address.
        EXPECT_TRUE(std::regex_match(lines[i], std::regex("[^ ]+ \\+ [0-9]+|[0-9a-f]+"))) << lines[i];
        // Searching for a part of the line also finds the function inside a mangled C++ name.
        named = named || lines[i].find(function) != std::string::npos;
    }
    EXPECT_TRUE(named) << "no frame names " << function;
}

class CrashHandler : public testing::Test {
protected:
    void SetUp() override {
        // The child is a fork of this test: it writes where the test reads.
        GTEST_FLAG_SET(death_test_style, "fast");
        report_ = dir_ / "crash.log";
    }
    // In the child: the handler on, the report in the scratch folder.
    void Arm() const {
        // Must run inside the EXPECT_EXIT statement, so that only the child gets the handler and
        // the path.
        InstallCrashHandler();
        SetCrashReportPath(report_.string());
    }
    kstest::ScratchDir dir_;
    std::filesystem::path report_;
};

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

TEST_F(CrashHandler, AccessViolationAndIntegerDivisionAreReported) {
    struct Case {
        const char* name;
        void (*fault)();
        int signal;
        const char* code;
        const char* function;
    };
    const Case cases[] = {
        {"null store", NullStoreInCrashTest, SIGSEGV, "c0000005", "NullStoreInCrashTest"},
        {"integer division by zero", IntegerDivisionInCrashTest, SIGFPE, "c0000094", "IntegerDivisionInCrashTest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case could pass on the report left by the first.
        std::filesystem::remove(report_);
        // The child must still die from the original signal, so the handler has to pass the fault
        // on after reporting it.
        EXPECT_EXIT(
            {
                Arm();
                c.fault();
            },
            testing::KilledBySignal(c.signal),
            std::string("\\[ERROR\\] Exception ") + c.code + " at 0x[0-9a-f]+\\. Crash report: .+crash\\.log");
        ExpectReport(report_, c.code, c.function);
    }
}

TEST_F(CrashHandler, OtherSignalsAndCodesPassUntouched) {
    struct Case {
        const char* name;
        void (*fault)();
        int signal;
    };
    // Two of these arrive as SIGFPE, the signal that integer division is reported for, so the
    // handler has to tell them apart by more than the signal number.
    const Case cases[] = {
        {"abort", [] { std::abort(); }, SIGABRT},
        {"float division by zero", FloatDivisionInCrashTest, SIGFPE},
        {"a sent SIGFPE", [] { raise(SIGFPE); }, SIGFPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Arm();
                c.fault();
            },
            testing::KilledBySignal(c.signal), Not(HasSubstr("Exception")));
        EXPECT_FALSE(std::filesystem::exists(report_));
    }
}

TEST_F(CrashHandler, FaultOnAWorkerThreadIsReported) {
    // The fault happens on a thread other than the one that installed the handler. If it were
    // swallowed, Wait could return and the child would not die by SIGSEGV.
    EXPECT_EXIT(
        {
            Arm();
            JobWorker worker;
            worker.Start([] { NullStoreInCrashTest(); });
            worker.Post();
            worker.Wait();
        },
        testing::KilledBySignal(SIGSEGV), "\\[ERROR\\] Exception c0000005 at 0x[0-9a-f]+\\. Crash report: ");
    ExpectReport(report_, "c0000005", "NullStoreInCrashTest");
}

TEST_F(CrashHandler, UnwritableReportLeavesOnlyTheErrorLine) {
    // A plain file stands where the path needs a folder, so opening the report fails whatever
    // rights the test runs with.
    dir_.write("blocker", "a file where a folder would be");
    const std::string path = (dir_ / "blocker/crash.log").string();
    EXPECT_EXIT(
        {
            InstallCrashHandler();
            SetCrashReportPath(path);
            NullStoreInCrashTest();
        },
        testing::KilledBySignal(SIGSEGV), "\\[ERROR\\] Exception c0000005 at 0x[0-9a-f]+\\. Crash report: .+blocker/crash\\.log");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CrashHandler, TwoThreadsFaultingTogetherLeaveOneReport) {
    EXPECT_EXIT(
        {
            Arm();
            FaultOnTwoThreadsAtOnce();
        },
        testing::KilledBySignal(SIGSEGV), "Crash report: ");
    ExpectReport(report_, "c0000005", "NullStoreInCrashTest");
    const std::string text = kstest::ReadWholeFile(report_);
    size_t exceptions = 0;
    // Counts every "Exception" in the file. A second report, whether appended or mixed into the
    // first, would raise the count above 1.
    for (size_t at = text.find("Exception"); at != std::string::npos; at = text.find("Exception", at + 1)) ++exceptions;
    EXPECT_EQ(exceptions, 1u);
}

TEST_F(CrashHandler, WithoutTheCompanionTheReportIsTheSharedName) {
    // The default report path is relative, so the folder must exist under the directory the child
    // changes to. If chdir fails, the child exits with 3 and the signal check fails.
    std::filesystem::create_directories(dir_ / "logs");
    const std::filesystem::path folder = dir_.path();
    EXPECT_EXIT(
        {
            if (chdir(folder.c_str()) != 0) std::_Exit(3);
            InstallCrashHandler();
            NullStoreInCrashTest();
        },
        testing::KilledBySignal(SIGSEGV), "Crash report: logs/kestrune-crash\\.log");
    ExpectReport(dir_ / "logs/kestrune-crash.log", "c0000005", "NullStoreInCrashTest");
}

#endif

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the handler reports, then hands the fault on to the
// sanitizer's own report.
TEST_F(CrashHandler, SanitizerStillReportsTheFault) {
    // Any way of ending is accepted, because the sanitizer decides how the process stops. The
    // output must hold both messages.
    EXPECT_EXIT(
        {
            Arm();
            NullStoreInCrashTest();
        },
        [](int) { return true; },
        testing::AllOf(HasSubstr("[ERROR] Exception c0000005"), HasSubstr("AddressSanitizer: SEGV")));
    ExpectReport(report_, "c0000005", "NullStoreInCrashTest");
}
#endif

} // namespace
