#include "level/level_metadata_scenario.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/data_paths.h"
#include "level/level_info.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_services.h"

std::string DefaultLevelReaderFixtureDir()
{
    // The build names the source tree it was configured from.
    std::filesystem::path root = KESTRUNE_SOURCE_DIR;
    return (root / "tests" / "fixtures" / "level-reader").string();
}

namespace {

// Keeps what the checks change and puts it back, also when a check throws.
class LevelMetadataGuard {
public:
    LevelMetadataGuard() : info_(gLevelInfo), shadowBox_(gLevelShadowBox), session_(gSession), row0_(gLevelTable[0])
    {
    }
    ~LevelMetadataGuard()
    {
        gLevelInfo = info_;
        gLevelShadowBox = shadowBox_;
        gSession = session_;
        gLevelTable[0] = row0_;
    }

private:
    LEVEL_INFO info_;
    int32_t shadowBox_;
    SESSION_STATE session_;
    LEVEL_ENTRY row0_;
};

void Check(bool ok, const char* failure)
{
    if (!ok) throw std::runtime_error(failure);
}

void CheckCompat(const std::string& dir)
{
    const char* failure = "Level metadata compatibility failed";
    ReadLevelInfo("compat", dir.c_str(), false);
    const LEVEL_INFO& li = gLevelInfo;
    Check(li.STARTPOS.x == 42.5f && li.STARTPOS.y == -10.0f && li.STARTPOS.z == 20.0f, failure);
    Check(li.STARTPOSREV.x == -1.0f && li.STARTPOSREV.z == 3.0f, failure);
    Check(li.STARTROT == 0.5f && li.STARTROTREV == -0.5f, failure);
    Check(li.FARCLIP == 12000.0f && li.FOGSTART == 9000.0f, failure);
    Check(li.VERTFOGSTART == -100.0f && li.VERTFOGEND == 200.0f, failure);
    Check(li.mirrorOpacity == 0.25f && li.mirrorFadeLength == 300.0f, failure);
    Check(li.ROCK[0] == 1.0f && li.ROCK[3] == 4.0f, failure);
    Check(NormalizeDataPath(li.ENVSTILL) == "gfx/envstill.bmp", failure);
}

// Flips the session's reverse flag when the level offers that variant with
// the current mirror flag; false (and nothing changes) when it does not.
bool ToggleReverse(int32_t index)
{
    const bool wanted = !gSession.reverse;
    if (!IsLevelVariantUnlocked(index, gSession.mirror != 0, wanted)) return false;
    gSession.reverse = wanted ? 1 : 0;
    return true;
}

// Level row 0 as the custom race level "compat" in `folder`, unlock flags 30.
void SetCompatRow(const std::string& folder, const char* failure)
{
    LEVEL_ENTRY& row = gLevelTable[0];
    Check(folder.size() < sizeof row.path, failure);
    std::snprintf(row.folder, sizeof row.folder, "compat");
    std::snprintf(row.path, sizeof row.path, "%s", folder.c_str());
    row.kind = LEVEL_KIND_CUSTOM_RACE;
    row.flags = 30;
}

void CheckReverse(const std::string& dir)
{
    const char* failure = "Reverse track compatibility failed";
    gSession.gameMode = 2;
    gSession.reverse = 0;
    gSession.mirror = 0;
    std::error_code ec;
    Check(std::filesystem::is_directory(std::filesystem::path(dir) / "reversed", ec), failure);

    // The level table sees the reversed folder and offers both reversed variants.
    SetCompatRow(dir, failure);
    Check(HasReversedFolder(0), failure);
    Check(IsLevelReversedUnlocked(0) && IsLevelReversedMirrorUnlocked(0), failure);
    Check(IsLevelVariantUnlocked(0, false, true) && IsLevelVariantUnlocked(0, true, true), failure);
    Check(ToggleReverse(0) && gSession.reverse == 1, failure);
    Check(ToggleReverse(0) && gSession.reverse == 0, failure);
    gSession.mirror = 1;
    Check(ToggleReverse(0) && gSession.reverse == 1 && ToggleReverse(0) && gSession.reverse == 0, failure);
    gSession.mirror = 0;

    // A reversed file request falls back to the plain file, a file present in
    // the reversed folder is found there.
    const std::string plain = NormalizeDataPath((dir + "\\compat.inf").c_str());
    const char* inf = GetLevelFilePath(0, true, "inf", 1);
    Check(inf && NormalizeDataPath(inf) == plain, failure);
    const std::string reversed = NormalizeDataPath((dir + "\\reversed\\override.inf").c_str());
    const char* overridePath = GetLevelFilePath(0, true, "override.inf", 0);
    Check(overridePath && NormalizeDataPath(overridePath) == reversed, failure);

    // A row whose path is the reversed folder itself has no reversed variant.
    SetCompatRow(dir + "/reversed", failure);
    Check(!HasReversedFolder(0) && !IsLevelReversedUnlocked(0) && !IsLevelReversedMirrorUnlocked(0), failure);
    Check(!IsLevelVariantUnlocked(0, false, true) && !IsLevelVariantUnlocked(0, true, true), failure);
    Check(!ToggleReverse(0) && gSession.reverse == 0, failure);
    gSession.reverse = 1;

    // Without reversed/compat.inf the plain file is read and its reverse keys stay.
    ReadLevelInfo("compat", dir.c_str(), true);
    Check(gLevelInfo.STARTPOSREV.x == -1.0f && gLevelInfo.STARTROTREV == -0.5f, failure);

    // reversed/override.inf holds the reverse start in its plain keys.
    ReadLevelInfo("override", dir.c_str(), true);
    const LEVEL_INFO& li = gLevelInfo;
    Check(li.STARTPOSREV.x == 123.0f && li.STARTPOSREV.z == 789.0f, failure);
    Check(li.STARTROTREV == 0.25f && li.STARTGRIDREV == 2, failure);

    // Read forwards, the plain file's own reverse start is kept.
    ReadLevelInfo("override", dir.c_str(), false);
    Check(gLevelInfo.STARTPOSREV.x == -5.0f && gLevelInfo.STARTROTREV == -1.5f && gLevelInfo.STARTGRIDREV == 0,
          failure);
}

} // namespace

// Runs one half; a reader error (a missing fixture, a bad vector) fails the
// half with its own message after the reader's reason is shown.
static void RunHalf(void (*check)(const std::string&), const std::string& dir, const char* failure)
{
    try {
        check(dir);
    } catch (const std::exception& e) {
        if (std::string(e.what()) != failure) std::fprintf(stderr, "%s\n", e.what());
        throw std::runtime_error(failure);
    }
}

void TestLevelMetadata(const std::string& fixtureDir)
{
    LevelMetadataGuard guard;
    RunHalf(CheckCompat, fixtureDir, "Level metadata compatibility failed");
    std::printf("PASS Level metadata: case, escaped comments, comma-separated vectors and numeric prefixes\n");
    RunHalf(CheckReverse, fixtureDir, "Reverse track compatibility failed");
    std::printf("PASS reverse tracks: folder detection, availability, partial overrides and reverse start metadata\n");
    std::fflush(stdout);
}
