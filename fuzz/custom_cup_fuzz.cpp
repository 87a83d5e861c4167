// libFuzzer target for the custom championship reader. The input is the
// file's text. Whatever the parser accepts must be written back and parsed
// again to the same championship; whatever the reader accepts must validate,
// start as cup row 5 and give each round CPU cars of its category. Every
// refusal carries one of the reader's messages.
//
// The championships are read against a data folder of the target's own (the
// race tracks track_00 and track_01 installed, the battle arena track_16) and
// ten cars, two of each rating.
//
//   build/fuzz/fuzz/custom_cup_fuzz -max_len=5000 corpus/
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "level/level_table.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// A trap ends the process with a signal, which libFuzzer records as a crash, and unlike assert it
// still works when NDEBUG is defined.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::filesystem::path gDataFolder;
std::vector<CAR_INFO> gCars;

// Runs at exit, so it uses the error_code overload: a failed removal is ignored instead of
// throwing out of an atexit handler.
void RemoveDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gDataFolder, ec);
}

// The temporary stream is closed at the end of its statement, so the text has left the stream's
// buffer before the function returns.
void WriteFile(const std::filesystem::path& path, const char* text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

bool IsParseMessage(std::string_view message) {
    return message == "Championship file too large." || message == "Invalid championship file." ||
           message == "Incomplete championship file." || message == "Incomplete track variant." ||
           message == "Unexpected championship data.";
}

// The missing-track message ends in a variable part, so only its start is compared: rfind with
// position 0 can match nowhere but at the beginning.
bool IsValidationMessage(std::string_view message) {
    return message == "Use a name (1-24 characters) and 1-10 tracks." || message == "Invalid championship name." ||
           message.rfind("Missing race track: ", 0) == 0 || message == "Invalid laps or bot category." ||
           message == "Invalid track variant." || message == "No AI cars installed for a selected category.";
}

// Compares what the text carries. filePath is left out, and the round counts are compared first so
// that the loop can index both lists.
bool SameCup(const CustomCup& a, const CustomCup& b) {
    if (a.name != b.name || a.rounds.size() != b.rounds.size()) return false;
    for (size_t i = 0; i < a.rounds.size(); i++) {
        const CustomCupRound& x = a.rounds[i];
        const CustomCupRound& y = b.rounds[i];
        if (x.track != y.track || x.laps != y.laps || x.botCategory != y.botCategory || x.mirrored != y.mirrored ||
            x.reversed != y.reversed)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    char folder[] = "/tmp/custom-cup-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gDataFolder = folder;
    std::atexit(RemoveDataFolder);
    for (const char* level : {"track_00", "track_01", "track_16"})
        for (const char* ext : {".inf", ".w", ".ncp"})
            WriteFile(gDataFolder / "levels" / level / (std::string(level) + ext), "x");
    // Relative paths resolve inside the fixture from here on. gDataFolder is absolute, so the
    // removal at exit still finds it.
    std::filesystem::current_path(gDataFolder);
    ResetLevelTable();
    gCars.assign(10, CAR_INFO{});
    // Ratings run 0 to 4 twice: cars 0 and 5 get rating 0, cars 4 and 9 get rating 4.
    for (size_t car = 0; car < gCars.size(); car++) gCars[car].rating = int32_t(car % 5);
    // gCarInfo borrows the vector's storage, so gCars must not be resized after this.
    gCarInfo = gCars.data();
    gCarCount = int32_t(gCars.size());
    gCarInstalled.assign(gCars.size(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CustomCup parsed;
    bool parsedOk = false;
    try {
        parsed = ParseCustomCup(text);
        parsedOk = true;
    } catch (const std::runtime_error& error) {
        Check(IsParseMessage(error.what()));
    }
    if (parsedOk) {
        Check(!parsed.rounds.empty() && parsed.rounds.size() <= size_t(CUSTOM_CUP_MAX_ROUNDS));
        const std::string written = WriteCustomCup(parsed);
        Check(written.rfind("KTCUP 2 ", 0) == 0);
        // This parse stands outside the try block, so a refusal of the writer's own output counts
        // as a crash. Text over the file limit is not parsed again.
        if (written.size() <= CUSTOM_CUP_FILE_LIMIT) Check(SameCup(ParseCustomCup(written), parsed));
    }

    try {
        const CustomCup cup = ReadCustomCup(text);
        // The reader may refuse what the parser accepted, but never the reverse.
        Check(parsedOk && SameCup(cup, parsed) && cup.filePath.empty());
        Check(!cup.name.empty() && cup.name.size() <= size_t(CUSTOM_CUP_NAME_MAX));
        StartCustomCup(cup);
        Check(gCups[5].roundCount == int32_t(cup.rounds.size()));
        for (int32_t r = 0; r < int32_t(cup.rounds.size()); r++) {
            const CustomCupRound& round = cup.rounds[size_t(r)];
            // Only the two race tracks may get through; track_16 has its files too, but is an
            // arena.
            Check(gCups[5].rounds[r].level == 0 || gCups[5].rounds[r].level == 1);
            Check(round.laps >= 1 && round.laps <= CUSTOM_CUP_MAX_LAPS);
            const int32_t car = PickCupBotCars(r, r, 0);
            Check(car >= 0 && car < gCarCount);
            // Category -2 stands for car 0's rating, which is 0 here. Category 3 must give car 3
            // or 8; other negative categories accept any car in range.
            const int32_t wanted = round.botCategory == -2 ? gCars[0].rating : round.botCategory;
            if (wanted >= 0) Check(gCars[size_t(car)].rating == wanted);
        }
    } catch (const std::runtime_error& error) {
        // A validation message is allowed only for text that had already parsed.
        Check(IsParseMessage(error.what()) || (parsedOk && IsValidationMessage(error.what())));
    }
    return 0;
}
