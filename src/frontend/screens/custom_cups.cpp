/*
 * Keeps the list of saved championships and turns one of them into a playable cup. A scan reads
 * the folder's files through ReadCustomCup into gCustomCups; starting one validates it, writes its
 * rounds into the shared cup table and keeps a copy in gActiveCustomCup. The bot queries read that
 * copy, not the list, so a championship has to be started before they can answer for its rounds.
 * Saving writes the file but does not touch gCustomCups, so the list picks up a new file at the
 * next scan.
 */
#include "frontend/screens/custom_cups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "frontend/frontend_services.h"
#include "level/catalogue_names.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/file_access.h"
#include "platform/save_file.h"
#include "race/championship.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace fs = std::filesystem;

std::vector<CustomCup> gCustomCups;
std::wstring gCustomCupTitle;
int32_t gSelectedCustomCup = 0;
CustomCup gActiveCustomCup;

namespace {

constexpr const char kFolderSwitch[] = "KESTRUNE_CUSTOM_CUPS_DIR";
constexpr const char kExtension[] = ".ktcup";

// The player's own folder, when the switch names one.
const char* ChosenFolder() {
    const char* folder = std::getenv(kFolderSwitch);
    return folder && *folder ? folder : nullptr;
}

void ReportBadFile(const char* message) {
    std::fprintf(stderr, "Custom championship: %s\n", message);
    std::fflush(stderr);
}

// The first "cup-<n>.ktcup" of the folder that is not there yet (a dangling
// link counts as there). A name that cannot be looked at ends the search: its
// write then fails with the reason.
std::string FreeCupFileName(const fs::path& folder) {
    // Gaps are filled first: with cup-1 and cup-3 present the result is cup-2.
    for (uint32_t n = 1;; n++) {
        const fs::path candidate = folder / ("cup-" + std::to_string(n) + kExtension);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(candidate, ec).type();
        if (type == fs::file_type::not_found || type == fs::file_type::none) return candidate.string();
    }
}

// The detailed reason goes to stderr; the exception carries just the fixed message.
[[noreturn]] void SaveFailed(const char* message, const std::string& reason) {
    std::fprintf(stderr, "%s %s\n", message, reason.c_str());
    std::fflush(stderr);
    throw std::runtime_error(message);
}

} // namespace

bool ReadCustomCupFile(const std::string& path, std::string& text) {
    FILE* file = OpenRegularFile(path.c_str());
    if (!file) return false;
    text.resize(CUSTOM_CUP_FILE_LIMIT + 1);
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    // The error flag has to be read while the stream is still open. A short read alone is no
    // failure, it just means a small file.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    text.resize(got);
    return !failed;
}

std::string GetCustomCupsFolder() {
    if (const char* folder = ChosenFolder()) return folder;
    return (fs::path(gSaveDirectory) / "cups").string();
}

std::vector<int32_t> ListInstalledRaceTracks() {
    std::vector<int32_t> levels;
    for (int32_t level = 0; level < gLevelCount; level++) {
        const LEVEL_ENTRY* row = GetLevelEntry(level);
        // A missing entry ends the list early instead of being stepped over.
        if (!row) break;
        if ((row->kind == LEVEL_KIND_RACE || row->kind == LEVEL_KIND_CUSTOM_RACE) && IsLevelInstalled(level))
            levels.push_back(level);
    }
    return levels;
}

void ScanCustomCups() {
    gCustomCups.clear();
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list without a report. An error midway ends
    // the walk but keeps the files found so far.
    for (fs::directory_iterator it(GetCustomCupsFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // The comparison is exact, so a file ending in .KTCUP is passed over.
        if (entry.path().extension() != kExtension) continue;
        std::error_code sizeError;
        if (!entry.is_regular_file(sizeError) || sizeError) continue;
        const uintmax_t size = entry.file_size(sizeError);
        // Exactly 4,096 bytes still pass; a larger file is skipped without a report.
        if (sizeError || size > CUSTOM_CUP_FILE_LIMIT) continue;
        files.push_back(entry.path());
    }
    for (const fs::path& path : files) {
        std::string text;
        if (!ReadCustomCupFile(path.string(), text)) {
            ReportBadFile(("Cannot read " + path.string()).c_str());
            continue;
        }
        try {
            // Validation is part of this call, so a championship whose track is no longer
            // installed is reported and left out of the list.
            CustomCup cup = ReadCustomCup(text);
            cup.filePath = path.string();
            gCustomCups.push_back(std::move(cup));
        } catch (const std::exception& error) {
            ReportBadFile(error.what());
        }
    }
    // Names compare by byte value, so "Zebra" comes before "apple"; equal names keep the order in
    // which the folder listed them.
    std::stable_sort(gCustomCups.begin(), gCustomCups.end(),
                     [](const CustomCup& a, const CustomCup& b) { return a.name < b.name; });
    if (gSelectedCustomCup < 0 || gSelectedCustomCup >= int32_t(gCustomCups.size())) gSelectedCustomCup = 0;
}

void StartCustomCup(const CustomCup& cup) {
    // Must come first: when it throws, the cup table and the active championship still hold what
    // they held before. It also makes sure of the round limit and of each track before the loop
    // relies on them.
    ValidateCustomCup(cup);
    CUP row{};
    row.roundCount = int32_t(cup.rounds.size());
    for (size_t i = 0; i < cup.rounds.size(); i++) {
        const CustomCupRound& round = cup.rounds[i];
        row.rounds[i] = CUP_ROUND{FindLevelIndex(round.track.c_str()), round.laps, round.mirrored, round.reversed};
    }
    gCups[CUP_CUSTOM] = row;
    gActiveCustomCup = cup;
    gCustomCupTitle = CodePageToWide(cup.name);
}

// For "same as player" with an unusable car number the raw -2 comes back. PickCupBotCars treats it
// like -1, because it filters on categories of 0 and up.
int32_t GetCustomRoundBotCategory(int32_t round, int32_t playerCar) {
    if (round < 0 || round >= int32_t(gActiveCustomCup.rounds.size())) return CUP_BOTS_ANY;
    const int32_t category = gActiveCustomCup.rounds[size_t(round)].botCategory;
    if (category == CUP_BOTS_SAME_AS_PLAYER && gCarInfo && playerCar >= 0 && playerCar < gCarCount)
        return gCarInfo[playerCar].rating;
    return category;
}

// Collects the eligible cars of the round's category in car order and lets the entrant number
// choose among them. Nothing here is random: the same entrant, round and player car give the same
// result while the car data and eligibility stay the same.
int32_t PickCupBotCars(int32_t round, int32_t entrant, int32_t playerCar) {
    if (playerCar < 0) playerCar = gSelectedCar;
    const int32_t category = GetCustomRoundBotCategory(round, playerCar);
    std::vector<int32_t> candidates;
    for (int32_t car = 0; gCarInfo && car < gCarCount; car++)
        if (IsCarRandomEligible(car) && (category < 0 || gCarInfo[car].rating == category)) candidates.push_back(car);
    if (candidates.empty()) {
        // Looks at the stored category again, because the local one may already have been replaced
        // by the player's rating. Such a round falls back to the player's own car; a fixed rating
        // or "any" throws instead.
        const bool samePlayer = round >= 0 && round < int32_t(gActiveCustomCup.rounds.size()) &&
                                gActiveCustomCup.rounds[size_t(round)].botCategory == CUP_BOTS_SAME_AS_PLAYER;
        if (samePlayer) return playerCar;
        throw std::runtime_error("No AI cars installed for custom championship category.");
    }
    const int32_t count = int32_t(candidates.size());
    // The double remainder keeps a negative entrant in range: with three cars, entrant 5 gets
    // index 2, and entrant -1 becomes -1 + 3 = 2 as well.
    return candidates[size_t(((entrant % count) + count) % count)];
}

void SaveCustomCup(CustomCup& cup) {
    ValidateCustomCup(cup);
    const fs::path folder = GetCustomCupsFolder();
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(folder, ec);
    if (ec) SaveFailed("Could not save championship.", folder.string() + ": " + ec.message());
    const std::string path = cup.filePath.empty() ? FreeCupFileName(folder) : cup.filePath;
    // The default folder lies in the save folder, where every write is
    // guarded; the player's own folder is written where it points.
    SAVE_FILE_OPTIONS options;
    options.guarded = ChosenFolder() == nullptr;
    std::string reason;
    SAVE_FILE_FAILURE failure = SAVE_FAILED_WRITE;
    if (!WriteSaveFile(path, WriteCustomCup(cup) + "\n", options, &reason, &failure))
        SaveFailed(failure == SAVE_FAILED_REPLACE ? "Could not replace championship file." : "Could not save championship.",
                   reason);
    // Set last, so a failed first save leaves the championship without a path and the next try
    // looks for a free name again.
    cup.filePath = path;
}

// The championship comes from what the tests leave active, so they have to run before the copy is
// made.
void StartTestCustomCup() {
    RunCustomCupTests();
    // The test championship has ten rounds, so two are always left.
    CustomCup cup = gActiveCustomCup;
    cup.rounds.resize(2);
    StartCustomCup(cup);
}
