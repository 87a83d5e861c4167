// libFuzzer target for loading a replay for viewing: the input is a whole
// replay file, labelled as the replay browser lists it, then loaded
// queue-only and fully against a fixed catalogue of one installed track and
// two cars (tests/replay/replay_load_catalogue.h), in a scratch folder of its
// own. The label is the file's date part alone or that and an installed
// track's name; a load either installs the replay or throws; what it installs
// must be consistent, and a refused load deletes its expanded file.
//
//   build/fuzz/fuzz/replay_load_fuzz corpus/
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../tests/replay/replay_load_catalogue.h"
#include "replay/file/replay_stream.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "replay/replay_load.h"
#include "replay/replay_screens.h"
#include "replay/replay_session.h"

namespace fs = std::filesystem;

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static size_t ExpandedFileCount() {
    size_t n = 0;
    std::error_code error;
    for (const auto& e : fs::directory_iterator("cache", error))
        if (e.path().filename().string().rfind("replay-expanded-", 0) == 0) n++;
    return n;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path dir = fs::temp_directory_path() / ("kestrune-replay-load-fuzz-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    kstest::InstallReplayLoadCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out("input.ktr", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // The browser's label: the name's date part, then at most an installed
    // track's display name after two spaces.
    const std::wstring label = MakeReplayBrowserLabel(L"input.ktr");
    if (label != L"input") {
        Check(label.rfind(L"input  ", 0) == 0);
        bool known = false;
        for (int32_t i = 0; i < gLevelCount && !known; i++)
            if (const LEVEL_ENTRY* entry = GetLevelEntry(i)) known = label.substr(7) == entry->displayName;
        Check(known);
    }
    gReplayPending = false;
    try {
        LoadReplayFile("input.ktr", true);
        Check(gReplayPending && gQueuedReplayPath == "input.ktr");
    } catch (const std::runtime_error&) {
        Check(!gReplayPending);
    }
    const size_t before = ExpandedFileCount();
    try {
        LoadReplayFile("input.ktr", false);
        Check(gReplayFrameOffsets.size() == gReplayHeader.frameCount);
        Check(gReplayFrameTimes.size() == gReplayHeader.frameCount);
        Check(gReplayFrameSounds.size() == gReplayHeader.frameCount);
        for (size_t i = 1; i < gReplayFrameTimes.size(); i++) Check(gReplayFrameTimes[i - 1] <= gReplayFrameTimes[i]);
        Check(gReplayObjectIdBound >= 1 && gReplayObjectIdBound <= 0x40000000);
        CloseReplayStream(gReplayStream);
    } catch (const std::runtime_error&) {
        Check(ExpandedFileCount() == before);
    }
    Check(ExpandedFileCount() == 0);
    return 0;
}
