// libFuzzer target: a level's information file (.inf) on arbitrary text, read
// as the level load reads it, from a scratch data folder. Whatever the file
// holds, the texts stay terminated, and the music path taken from its MUSIC
// line never leaves the game folder: refused, or relative without "..".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "audio/music.h"
#include "level/level_info.h"

namespace fs = std::filesystem;

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static fs::path gScratch;
static void RemoveScratch() {
    std::error_code ec;
    fs::remove_all(gScratch, ec);
}

static void SetUpFolder() {
    char pattern[] = "/tmp/kestrune-level-info-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    gScratch = pattern;
    std::atexit(RemoveScratch);
    fs::create_directories(gScratch / "levels" / "fz");
    fs::current_path(gScratch);
}

template <class Char, size_t N>
static bool Terminated(const Char (&text)[N]) {
    for (Char c : text)
        if (c == 0) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUpFolder(), true);
    (void)ready;
    std::ofstream("levels/fz/fz.inf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        ReadLevelInfo("fz", "levels\\fz", false);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const LEVEL_INFO& li = gLevelInfo;
    Check(Terminated(li.NAME) && Terminated(li.MUSIC) && Terminated(li.ENVSTILL) && Terminated(li.ENVROLL));
    std::string refusal;
    const std::string music = LevelMusicPath(li.MUSIC, &refusal);
    if (!music.empty()) {
        const fs::path path(music);
        Check(refusal.empty() && !path.is_absolute());
        for (const fs::path& element : path) Check(element != "..");
    }
    return 0;
}
