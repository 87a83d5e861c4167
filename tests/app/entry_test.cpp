#include "app/entry.h"
#include "app/launch_options.h"
#include "app/startup_trace.h"
#include "devtools/devtools_services.h"
#include "frontend/menu/text_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the program entry in-process and returns the steps it passed. The
// runs that start the console companion send their output to the debug log
// (returned in *log): the test's own descriptors are put back afterwards, and
// the terminal is not handed over.
std::vector<std::string> TraceRun(std::vector<std::string> args, int* status, std::string* log = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> trace;
    kstest::ScopedCurrentDir keep(std::filesystem::current_path());
    // A companion left by the run reports into a scratch file, never on the display.
    kstest::ScratchDir reports;
    kstest::ScopedEnv env{{"KESTRUNE_CONSOLE_REPORT", (reports / "report.txt").string()}};
    const std::string debugLog = gDebugLogPath, crashLog = gCrashLogPath;
    // The run stands for a process that ends: the text table it loads does
    // not stay for the tests after it.
    std::vector<const wchar_t*> texts(std::begin(gTextTable), std::end(gTextTable));
    gStartupTrace = &trace;
    std::fflush(stdout);
    std::fflush(stderr);
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) saved[fd] = dup(fd);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    close(nothing);
    *status = RunKestrune(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    if (log) *log = gDebugLogPath == debugLog ? std::string() : kstest::ReadWholeFile(gDebugLogPath);
    gDebugLogPath = debugLog;
    gCrashLogPath = crashLog;
    SetCrashReportPath(crashLog);
    gStartupTrace = nullptr;
    std::copy(texts.begin(), texts.end(), gTextTable);
    return trace;
}

bool HaveDataFolder() { return HasGameData(FindGameDataFolder(GetExecutableFolder())); }

TEST(Entry, StartupAndShutdownOrder) {
    if (!HaveDataFolder()) GTEST_SKIP() << "no generated content (run scripts/content)";
    int status = -1;
    std::vector<std::string> trace = TraceRun({"kestrune", "--plain-run", "-debug"}, &status);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {
        "EnterDataFolder", "StartDebugConsole", "DiscoverContent", "CreateMainWindow", "InitializeRenderer",
        "LoadStartupAssets", "LoadSettings", "LoadFrontend", "OpenAudio", "StartJobWorker", "RunFrameLoop",
        "ReleaseAssets", "UnloadLevel", "StopJobWorker", "DestroyAudioSystem", "DestroyRenderWorld",
        "DestroyRenderer", "ShutdownWindow", "CloseConsoleChannel",
    };
    EXPECT_EQ(trace, expected);
}

TEST(Entry, EarlyExitsAndFatalErrors) {
    if (!HaveDataFolder()) GTEST_SKIP() << "no generated content (run scripts/content)";
    int status = -1;
    // The clean-exit hook ends before content discovery, telling the companion.
    std::vector<std::string> trace = TraceRun({"kestrune", "--test-debug-clean-exit"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"EnterDataFolder", "StartDebugConsole", "CloseConsoleChannel"}));

    // The error goes where the companion reads it: the debug log.
    std::string log;
    trace = TraceRun({"kestrune", "--test-debug-exception"}, &status, &log);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(log, "ERROR: Intentional exception for console survival test\n");
    EXPECT_EQ(trace.back(), "StartDebugConsole");  // no clean exit is reported

    testing::internal::CaptureStderr();
    trace = TraceRun({"kestrune", "--test-no-such-thing"}, &status);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "ERROR: Unknown verification scenario: --test-no-such-thing\n");
    EXPECT_TRUE(trace.empty());  // refused before the data folder is entered
}

} // namespace
