// The partial installations beside the content, for the catalogue checks of
// installations that hold only some of the stock set:
//   fixtures/minimal  two cars with one skin each (cars 00 and 01, so not all
//                     of the Tindrel cars 29..32), one race track (track_00),
//                     the frontend level and the start-up files; no arena, no
//                     intro;
//   fixtures/bronze   the same and the rest of the first stock cup;
//   fixtures/custom-cups  a saved custom championship on track_00 alone, for
//                     a run that names it as its championship folder.
// The folders link the files the generator has just written (copies where
// the file system cannot link), so they must be made after the content.
#include <system_error>

#include "content_generator.h"

namespace content {

namespace {

namespace fs = std::filesystem;

const char* const kStartupFolders[] = {"gfx", "wavs", "models", "music", "redbook"};
const char* const kMinimalCars[] = {"car00", "car01", "misc"};
const char* const kMinimalLevels[] = {"frontend", "track_00"};
const char* const kBronzeLevels[] = {"track_01", "track_02", "track_03"};

void LinkTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec) {
        fs::remove_all(to);
        fs::copy(from, to, fs::copy_options::recursive);
    }
}

void WritePartialInstall(const fs::path& root, const fs::path& folder, bool bronze) {
    fs::remove_all(folder);
    for (const char* name : kStartupFolders) LinkTree(root / name, folder / name);
    for (const char* name : kMinimalCars) LinkTree(root / "cars" / name, folder / "cars" / name);
    for (const char* name : kMinimalLevels) LinkTree(root / "levels" / name, folder / "levels" / name);
    if (bronze)
        for (const char* name : kBronzeLevels) LinkTree(root / "levels" / name, folder / "levels" / name);
}

} // namespace

void WritePartialInstallFixtures(Output& out) {
    const fs::path& root = out.Root();
    WritePartialInstall(root, root / kMinimalFolder, false);
    WritePartialInstall(root, root / kBronzeFolder, true);
    out.Text(std::string(kCustomCupsFolder) + "/cup-1.ktcup", "KTCUP 2 \"Short Loop\" 1 \"track_00\" 3 -2 0 0\n");
}

} // namespace content
