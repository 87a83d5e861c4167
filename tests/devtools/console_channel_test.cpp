/*
 * Checks the shared memory block that links a game to its debug console companion process, from
 * both ends. The first tests work on a zeroed block in ordinary heap memory and cover the command
 * ring and the car list. Later ones map a real block twice, so that what the game's side writes
 * can still be read after it has closed its own view. The companion is then started as a child
 * process, signals readiness through an eventfd, and learns that the game has ended when the write
 * end of a pipe closes. Exit status and clean mark must therefore be in the block before that pipe
 * is closed.
 */
#include "devtools/console_channel.h"
#include "devtools/console_companion.h"
#include "devtools/console_start.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Zeroes the whole object, so both ring indices, the flags and the text fields start at 0. The
// exit status is 0 here too, unlike in a block from CreateConsoleChannelBlock, which starts at
// kConsoleExitUnknown. The cast to void* states that overwriting a class object bytewise is
// intended.
std::unique_ptr<ConsoleChannel> FreshChannel() {
    auto channel = std::make_unique<ConsoleChannel>();
    std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
    return channel;
}

// Puts the slot's own number in its text, so a drained line shows which slot it came from.
void FillSlot(ConsoleChannel& channel, int slot) {
    std::snprintf(channel.commands[slot], kConsoleSlotBytes, "/cmd %d", slot);
}

TEST(ConsoleChannel, DrainTakesTheRingInOrderAndOnlyValidIndices) {
    struct Case {
        const char* name;
        int32_t read, write;
        std::vector<int> slots;  // the slots drained, in order
        // The read index expected afterwards: it catches up with the write index after a valid
        // drain, and keeps its old value when either index is out of range.
        int32_t storedRead;
    };
    // Read index 5 and write index 2 take slots 5 to 63, then 0 and 1, which is 61 lines. The slot
    // at the write index itself is not taken.
    std::vector<int> wrapped;
    for (int i = 5; i < 64; ++i) wrapped.push_back(i);
    wrapped.push_back(0);
    wrapped.push_back(1);
    const Case cases[] = {
        {"empty", 7, 7, {}, 7},
        {"wrapping", 5, 2, wrapped, 2},
        {"one", 63, 0, {63}, 0},
        {"write index past the ring", 3, 64, {}, 3},
        {"negative write index", 3, -1, {}, 3},
        {"read index past the ring", 64, 3, {}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = FreshChannel();
        for (int slot = 0; slot < kConsoleSlotCount; ++slot) FillSlot(*channel, slot);
        channel->readIndex = c.read;
        channel->writeIndex = c.write;
        // DrainConsoleCommands takes no argument and finds its channel through this global. It is
        // cleared again before the first ASSERT, since a failing ASSERT returns at once and would
        // leave the global pointing at a freed channel.
        gConsoleChannel = channel.get();
        const std::vector<std::string> lines = DrainConsoleCommands();
        gConsoleChannel = nullptr;
        ASSERT_EQ(lines.size(), c.slots.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "/cmd " + std::to_string(c.slots[i]));
        EXPECT_EQ(channel->readIndex.load(), c.storedRead);
        // Nothing to take, nothing allocated: the frame's drain stays free.
        if (c.slots.empty()) {
            EXPECT_EQ(lines.capacity(), 0u);
        }
    }
    EXPECT_TRUE(DrainConsoleCommands().empty());  // no channel
}

TEST(ConsoleChannel, SlotWithoutTerminatorGivesAtMost4095Bytes) {
    auto channel = FreshChannel();
    std::memset(channel->commands[9], 'x', kConsoleSlotBytes);  // no NUL anywhere in the slot
    // The next slot holds a different letter, so a read that ran past the end of slot 9 would show
    // up as y's in the line.
    std::memset(channel->commands[10], 'y', kConsoleSlotBytes);
    channel->readIndex = 9;
    channel->writeIndex = 10;
    std::vector<std::string> lines;
    DrainConsoleRing(*channel, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(4095, 'x'));
}

// Equal indices mean an empty ring, so one of the 64 slots has to stay unused and 63 commands are
// the most it holds. Starting at 10 also makes the writes wrap: 10 + 63 = 73, which is index 9 in
// a ring of 64.
TEST(ConsoleChannel, QueueHoldsAtMost63Commands) {
    auto channel = FreshChannel();
    channel->readIndex = 10;
    channel->writeIndex = 10;
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(QueueConsoleCommand(*channel, "/c" + std::to_string(i))) << i;
    EXPECT_FALSE(QueueConsoleCommand(*channel, "/one too many"));
    EXPECT_EQ(channel->writeIndex.load(), 9);
    std::vector<std::string> lines;
    DrainConsoleRing(*channel, lines);
    ASSERT_EQ(lines.size(), 63u);
    EXPECT_EQ(lines.front(), "/c0");
    EXPECT_EQ(lines.back(), "/c62");
    // Draining has made room again, so this command is accepted although it is too long. It is cut
    // to fit rather than refused.
    EXPECT_TRUE(QueueConsoleCommand(*channel, std::string(5000, 'z')));  // kept to the slot's 4,095 bytes
    lines.clear();
    DrainConsoleRing(*channel, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 4095u);
}

TEST(ConsoleChannel, CarListUpTo65535BytesIsPublishedOnce) {
    auto channel = FreshChannel();
    const std::string tooLarge(65536, 'a');
    testing::internal::CaptureStdout();
    // A refused list must leave carListReady at 0, because a set flag would block the later,
    // smaller list.
    EXPECT_FALSE(PublishConsoleCarList(channel.get(), tooLarge));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[WARNING] Car list is too large for console completion.\n");
    EXPECT_EQ(channel->carListReady.load(), 0);
    // A later scan tries again.
    std::string largest(65534, 'b');
    // 65,534 letters and this newline make 65,535 bytes, the largest list that is accepted. One
    // byte more was refused above.
    largest += '\n';
    EXPECT_TRUE(PublishConsoleCarList(channel.get(), largest));
    EXPECT_EQ(channel->carListReady.load(), 1);
    EXPECT_EQ(std::string(channel->carFolders), largest);
    EXPECT_FALSE(PublishConsoleCarList(channel.get(), "late\n"));  // once only
    EXPECT_FALSE(PublishConsoleCarList(nullptr, "x\n"));
}

TEST(ConsoleChannel, CarListReadKeepsWholeLinesOnly) {
    auto channel = FreshChannel();
    std::strcpy(channel->carFolders, "alpha\nbeta\npartial");
    // "partial" has no newline after it, so it counts as an unfinished line and is dropped.
    EXPECT_EQ(ReadConsoleCarList(*channel), (std::vector<std::string>{"alpha", "beta"}));
    std::memset(channel->carFolders, 'q', kConsoleCarFolderBytes);  // no NUL: read to the field's end only
    // The newline at index 10 closes a first line of ten letters. Everything after it runs to the
    // end of the field without another newline and is dropped as well.
    channel->carFolders[10] = '\n';
    EXPECT_EQ(ReadConsoleCarList(*channel), (std::vector<std::string>{std::string(10, 'q')}));
}

// A block made as the game makes it, with a second view that outlives the
// game's (CloseConsoleChannel unmaps that one).
struct MappedBlock {
    int fd = -1;
    ConsoleChannel* game = nullptr;
    ConsoleChannel* watcher = nullptr;
    explicit MappedBlock(const std::string& logPath = "logs/debug-1.log") {
        game = CreateConsoleChannelBlock(logPath, false, &fd);
        // MAP_SHARED on the same descriptor makes both views show the same memory, so a write
        // through one can be read through the other.
        watcher = static_cast<ConsoleChannel*>(
            mmap(nullptr, kConsoleChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    }
    // If the block is still the adopted channel, CloseConsoleChannel is left to deal with the
    // descriptor, and fd becomes -1 so that it is not closed again below. A block that was never
    // adopted has its descriptor closed here.
    ~MappedBlock() {
        if (gConsoleChannel == game) {
            CloseConsoleChannel();
            fd = -1;
        }
        if (watcher != MAP_FAILED) munmap(watcher, kConsoleChannelSize);
        if (fd >= 0) close(fd);
    }
};

TEST(ConsoleChannel, ClosingMarksTheCleanExitAndTheExitStatusOnce) {
    {
        MappedBlock block;
        ASSERT_NE(block.watcher, MAP_FAILED);
        EXPECT_EQ(block.watcher->exitStatus.load(), kConsoleExitUnknown);
        EXPECT_STREQ(block.watcher->logPath, "logs/debug-1.log");
        // The mask ignores other seals that may be set. With these two the size of the block is
        // fixed, so neither process can lose mapped pages because the other one shortened it.
        EXPECT_EQ(fcntl(block.fd, F_GET_SEALS) & (F_SEAL_GROW | F_SEAL_SHRINK), F_SEAL_GROW | F_SEAL_SHRINK);
        AdoptConsoleChannel(block.game, block.fd);
        CloseConsoleChannel();
        EXPECT_EQ(gConsoleChannel, nullptr);
        EXPECT_EQ(block.watcher->cleanExit.load(), 1);
        EXPECT_EQ(block.watcher->exitStatus.load(), 0u);
        // Cleared through the second view, so that a second close which still wrote the mark would
        // be noticed.
        block.watcher->cleanExit = 0;
        CloseConsoleChannel();  // the second time does nothing
        EXPECT_EQ(block.watcher->cleanExit.load(), 0);
        // The global no longer equals block.game after the close, so the destructor would take its
        // other branch and close this descriptor number a second time.
        block.fd = -1;
    }
    {
        // main's scope after a caught error: the status, then the close.
        MappedBlock block;
        AdoptConsoleChannel(block.game, block.fd);
        { ConsoleChannelScope scope; scope.exitStatus = 1; }
        // The scope's end closes the channel with the status stored in it. The clean mark is set
        // even with status 1: it says that the close was orderly, not that the run succeeded.
        EXPECT_EQ(block.watcher->exitStatus.load(), 1u);
        EXPECT_EQ(block.watcher->cleanExit.load(), 1);
        block.fd = -1;
    }
}

TEST(ConsoleChannel, OldLogsArePrunedToTheNewest) {
    kstest::ScratchDir dir;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 25; ++i) {
        const auto path = dir.write("debug-" + std::to_string(i) + ".log", "x");
        // File i is 100 - i minutes old, so debug-0 is the oldest and debug-24 the newest. Keeping
        // 19 of 25 removes 0 to 5. Sorting by name would give another result, since "debug-10"
        // comes before "debug-5".
        std::filesystem::last_write_time(path, now - std::chrono::minutes(100 - i));
    }
    // Neither of these two may be removed or counted: the first lacks the prefix, the second has
    // the prefix but not the ".log" ending.
    dir.write("kestrune-crash-1.log", "x");
    dir.write("debug-notes.txt", "x");
    PruneLogFiles(dir.path().string(), "debug-", 19);
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("debug-") && name.ends_with(".log")) ++kept;
    }
    EXPECT_EQ(kept, 19);
    EXPECT_FALSE(std::filesystem::exists(dir / "debug-5.log"));   // the oldest went
    EXPECT_TRUE(std::filesystem::exists(dir / "debug-6.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "kestrune-crash-1.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "debug-notes.txt"));
}

// --- The companion's start and its checks of what it is handed.

struct CompanionFds {
    // The block is declared first and so is destroyed last, after the destructor body has closed
    // the pipe and the eventfd.
    MappedBlock block;
    int pipeRead = -1, pipeWrite = -1;
    int ready = -1;
    explicit CompanionFds(const std::string& logPath = "logs/debug-1.log") : block(logPath) {
        int ends[2];
        // Close-on-exec matters most for the write end. A copy surviving in the companion would
        // keep the pipe open, and closing it in the test would no longer signal the game's end.
        if (pipe2(ends, O_CLOEXEC) == 0) {
            pipeRead = ends[0];
            pipeWrite = ends[1];
        }
        ready = eventfd(0, EFD_CLOEXEC);
    }
    ~CompanionFds() {
        for (int fd : {pipeRead, pipeWrite, ready})
            if (fd >= 0) close(fd);
    }
    // Only lends the descriptors: this struct still closes them, so it has to outlive the launch.
    ConsoleCompanionStart Start(const std::string& program, int timeoutMs) const {
        ConsoleCompanionStart start;
        start.program = program;
        start.timeout = std::chrono::milliseconds(timeoutMs);
        start.channelFd = block.fd;
        start.gameFd = pipeRead;
        start.readyFd = ready;
        return start;
    }
};

// The script is executed directly through its "#!" line, which needs the execute permission set
// here.
std::string WriteScript(const kstest::ScratchDir& dir, const char* name, const char* body) {
    const auto path = dir.write(name, std::string("#!/bin/sh\n") + body + "\n");
    chmod(path.c_str(), 0755);
    return path.string();
}

TEST(ConsoleChannel, CompanionThatNeverSignalsFailsTheStart) {
    kstest::ScratchDir dir;
    struct Case {
        const char* name;
        const char* script;
    };
    // One child is gone before it signals, the other stays alive well past the 500 ms limit. Both
    // must end in the same exception.
    const Case cases[] = {{"exits early", "exit 0"}, {"never signals", "sleep 30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionFds fds;
        const std::string program = WriteScript(dir, c.name[0] == 'e' ? "early.sh" : "silent.sh", c.script);
        const auto began = std::chrono::steady_clock::now();
        try {
            LaunchConsoleCompanion(fds.Start(program, 500), *fds.block.game);
            ADD_FAILURE() << "the start succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot start debug console window");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));  // the silent one was ended
    }
}

TEST(ConsoleChannel, CompanionWatchesTheGameAndReportsItsStop) {
    // This test program takes the companion's role, as the game does.
    kstest::ScratchDir dir;
    dir.write("logs/debug-1.log", "starting\nERROR: Something broke\nlast words");
    // The log path in the block is relative, so it is looked up from the current directory, which
    // the child inherits along with the report variable.
    kstest::ScopedCurrentDir here(dir.path());
    const auto report = dir / "report.txt";
    kstest::ScopedEnv env{{"KESTRUNE_CONSOLE_REPORT", report.string()}};
    struct Case {
        const char* name;
        uint32_t status;
        int32_t cleanExit;
        const char* reported;  // null: a quiet end
    };
    // Only status 0 together with the clean mark ends quietly. Either one alone is not enough, and
    // the report then quotes the ERROR line from the log but neither of the other two lines.
    const Case cases[] = {
        {"clean exit", 0, 1, nullptr},
        {"error exit", 1, 1,
         "[ERROR] Game process stopped (exit code 0x00000001). Log: logs/debug-1.log. The console remains open for "
         "inspection.\nERROR: Something broke\n"},
        {"zero without the clean mark", 0, 0,
         "[ERROR] Game process stopped (exit code 0x00000000). Log: logs/debug-1.log. The console remains open for "
         "inspection.\nERROR: Something broke\n"},
        {"gone without a status", kConsoleExitUnknown, 0,
         "[ERROR] Game process stopped (exit code 0xFFFFFFFF). Log: logs/debug-1.log. The console remains open for "
         "inspection.\nERROR: Something broke\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A report left by the previous case would otherwise be taken for this one's.
        std::filesystem::remove(report);
        CompanionFds fds;
        const int child = LaunchConsoleCompanion(fds.Start("/proc/self/exe", 10000), *fds.block.game);
        EXPECT_EQ(fds.block.watcher->consoleReady.load(), 1);
        // Both values are stored before the pipe closes, because the companion may read them as
        // soon as it sees the end.
        fds.block.watcher->exitStatus = c.status;
        fds.block.watcher->cleanExit = c.cleanExit;
        const auto gone = std::chrono::steady_clock::now();
        close(fds.pipeWrite);  // the game ends
        // Keeps the destructor from closing the number again, which could by then belong to
        // another file.
        fds.pipeWrite = -1;
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(1));
        // The companion's own exit code is 0 in every case, including those where it reports a
        // failed game.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (c.reported) EXPECT_EQ(kstest::ReadWholeFile(report), c.reported);
        else EXPECT_FALSE(std::filesystem::exists(report));
    }
}

TEST(ConsoleChannel, CompanionRefusesWhatIsNotItsChannel) {
    kstest::ScratchDir dir;
    // Has exactly the channel's size, so a check of the size alone would let it through.
    const auto plain = dir.write("plain.bin", std::string(kConsoleChannelSize, '\0'));
    const int plainFd = open(plain.c_str(), O_RDWR | O_CLOEXEC);
    const int small = memfd_create("small", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(ftruncate(small, 4096), 0);
    // Carries the right seals, which leaves its 4,096 bytes as the only thing wrong. The next
    // descriptor is the reverse: right size, but without these seals.
    fcntl(small, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(unsealed, static_cast<off_t>(kConsoleChannelSize)), 0);
    CompanionFds good;
    const auto readyFile = dir.write("ready.bin", "untouched");
    const int readyFileFd = open(readyFile.c_str(), O_RDWR | O_CLOEXEC);
    // A good block whose log path has no NUL.
    CompanionFds unterminated;
    // Fills the whole field through the second view. The shared mapping makes the change visible
    // to whoever maps the descriptor.
    std::memset(unterminated.block.watcher->logPath, 'p', kConsoleLogPathBytes);

    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    auto n = [](int fd) { return std::to_string(fd); };
    const Case cases[] = {
        {"four arguments", {"kestrune", "--debug-console", n(good.block.fd), n(good.pipeRead)}},
        {"six arguments", {"kestrune", "--debug-console", n(good.block.fd), n(good.pipeRead), n(good.ready), "7"}},
        {"not a number", {"kestrune", "--debug-console", "3x", n(good.pipeRead), n(good.ready)}},
        {"a plain file", {"kestrune", "--debug-console", n(plainFd), n(good.pipeRead), n(good.ready)}},
        {"a wrong size", {"kestrune", "--debug-console", n(small), n(good.pipeRead), n(good.ready)}},
        {"not sealed", {"kestrune", "--debug-console", n(unsealed), n(good.pipeRead), n(good.ready)}},
        {"no game to watch", {"kestrune", "--debug-console", n(good.block.fd), n(plainFd), n(good.ready)}},
        {"log path without NUL",
         {"kestrune", "--debug-console", n(unterminated.block.fd), n(unterminated.pipeRead), n(unterminated.ready)}},
        {"a file as the event", {"kestrune", "--debug-console", n(good.block.fd), n(good.pipeRead), n(readyFileFd)}},
        {"closed descriptors", {"kestrune", "--debug-console", "900", "901", "902"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because argv needs writable strings and the case is const. The closing null
        // pointer is not counted in argc.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Called in this process and not in a child, so a refusal has to come back as the return
        // value 2.
        EXPECT_EQ(RunDebugConsoleProcess(static_cast<int>(args.size()), argv.data()), 2);
    }
    // Nothing was written into what it refused.
    EXPECT_EQ(kstest::ReadWholeFile(readyFile), "untouched");
    EXPECT_EQ(kstest::ReadWholeFile(plain), std::string(kConsoleChannelSize, '\0'));
    EXPECT_EQ(good.block.watcher->consoleReady.load(), 0);
    EXPECT_EQ(unterminated.block.watcher->consoleReady.load(), 0);
    for (int fd : {plainFd, small, unsealed, readyFileFd}) close(fd);
}

} // namespace
