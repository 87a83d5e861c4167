/*
 * Passes command lines, a car list and exit words between two processes through one mapped block.
 * QueueConsoleCommand fills a ring slot and then moves writeIndex; DrainConsoleRing copies the
 * slots up to it and then moves readIndex. The car list travels the other way behind carListReady.
 * AdoptConsoleChannel has to install the block before the functions that work on gConsoleChannel
 * do anything, and CloseConsoleChannel takes it away again.
 */
#include "devtools/console_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

ConsoleChannel* gConsoleChannel = nullptr;
std::string gDebugLogPath = "logs/debug.log";
std::string gCrashLogPath = "logs/kestrune-crash.log";

namespace {
int gChannelFd = -1;
} // namespace

void DrainConsoleRing(ConsoleChannel& channel, std::vector<std::string>& out) {
    int32_t r = channel.readIndex.load();
    // Read once, so lines queued during the drain wait for the next one and the loop ends after at
    // most 63 steps.
    const int32_t w = channel.writeIndex.load();
    // The companion writes writeIndex: a value outside the ring would never
    // meet r again.
    if (r < 0 || r >= kConsoleSlotCount || w < 0 || w >= kConsoleSlotCount) return;
    while (r != w) {
        const char* slot = channel.commands[r];
        out.emplace_back(slot, strnlen(slot, kConsoleSlotBytes - 1));
        // Wraps at the end: from r = 62 to w = 1 the slots read are 62, 63 and 0.
        r = (r + 1) % kConsoleSlotCount;
    }
    // Moved only after the copies, since it frees the slots for new commands.
    channel.readIndex.exchange(r);
}

std::vector<std::string> DrainConsoleCommands() {
    std::vector<std::string> lines;
    if (gConsoleChannel) DrainConsoleRing(*gConsoleChannel, lines);
    return lines;
}

bool PublishConsoleCarList(ConsoleChannel* channel, const std::string& text) {
    if (!channel || channel->carListReady.load() != 0) return false;
    if (text.size() >= kConsoleCarFolderBytes) {
        std::printf("[WARNING] Car list is too large for console completion.\n");
        return false;
    }
    std::memcpy(channel->carFolders, text.c_str(), text.size() + 1);
    // Set last, so a reader that sees the flag finds the whole text and its NUL.
    channel->carListReady.exchange(1);
    return true;
}

void RecordConsoleExitStatus(uint32_t status) {
    if (gConsoleChannel) gConsoleChannel->exitStatus.exchange(status);
}

void AdoptConsoleChannel(ConsoleChannel* channel, int fd) {
    gConsoleChannel = channel;
    gChannelFd = fd;
}

void CloseConsoleChannel() {
    if (gConsoleChannel) {
        uint32_t unknown = kConsoleExitUnknown;
        gConsoleChannel->exitStatus.compare_exchange_strong(unknown, 0u);
        gConsoleChannel->cleanExit.exchange(1);
        ConsoleChannel* view = gConsoleChannel;
        // Cleared before the unmapping, so the global never points at an unmapped block.
        gConsoleChannel = nullptr;
        munmap(view, sizeof(ConsoleChannel));
    }
    if (gChannelFd >= 0) {
        close(gChannelFd);
        gChannelFd = -1;
    }
}

ConsoleChannelScope::~ConsoleChannelScope() {
    // Must come before the close, which turns a still unknown status into 0.
    if (exitStatus != kConsoleExitUnknown) RecordConsoleExitStatus(exitStatus);
    CloseConsoleChannel();
}

std::vector<std::string> ReadConsoleCarList(const ConsoleChannel& channel) {
    std::vector<std::string> names;
    const char* text = channel.carFolders;
    const size_t length = strnlen(text, kConsoleCarFolderBytes);
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        names.emplace_back(text + start, i - start);
        start = i + 1;
    }
    return names;
}

bool QueueConsoleCommand(ConsoleChannel& channel, const std::string& line) {
    const int32_t w = channel.writeIndex.load();
    if (w < 0 || w >= kConsoleSlotCount) return false;
    const int32_t next = (w + 1) % kConsoleSlotCount;
    // One slot stays free, because a full ring would otherwise have equal indices and look empty.
    if (next == channel.readIndex.load()) return false;
    const size_t length = std::min(line.size(), kConsoleSlotBytes - 1);
    std::memcpy(channel.commands[w], line.data(), length);
    channel.commands[w][length] = '\0';
    // Published last, so the reader never meets a half-written slot.
    channel.writeIndex.exchange(next);
    return true;
}
