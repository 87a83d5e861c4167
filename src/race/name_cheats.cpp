/*
 * Compares a player name with a table of words and, on a match, sets that row's flag, refreshes
 * car availability and plays a sound. The whole name has to match, regardless of letter case.
 * Flags are only set here, so repeating a name doesn't switch its effect off.
 */
#include "race/name_cheats.h"

#include <cctype>

#include "audio/sound_events.h"
#include "physics/car_controls.h"
#include "physics/car_setup.h"
#include "race/progress.h"
#include "race/split_screen.h"

int32_t gCheatAllCars = 0;
int32_t gCheatAllTracks = 0;
int32_t gCheatCar33 = 0;
int32_t gCheatSpare1 = 0;
int32_t gCheatSpare2 = 0;
int32_t gCheatSpare3 = 0;

namespace {

constexpr int32_t kCheatSound = 16;

// The row of a word, stored complemented so that it does not read in the binary.
template <size_t N> constexpr CHEAT_ENTRY Row(int32_t* flag, const char (&word)[N])
{
    static_assert(N <= 12, "a cheat word has at most 11 letters");
    CHEAT_ENTRY row{flag, {}};
    for (size_t k = 0; k + 1 < N; ++k) {
        const char c = word[k] >= 'a' && word[k] <= 'z' ? char(word[k] - 'a' + 'A') : word[k];
        // Letters are raised to upper case before complementing, as CheckCheatName does with the
        // name: 'a' becomes 0x41 and is stored as 0xBE. The bytes left at 0 end the word.
        row.word[k] = uint8_t(~uint8_t(c));
    }
    return row;
}

} // namespace

const CHEAT_ENTRY gCheatTable[9] = {
    Row(&gCheatAllCars, "bramwick"), Row(&gCheatAllTracks, "soplune"), Row(&gCheatWeapons, "quimbo"),
    Row(&gCheatSpare1, "frumplevin"), Row(&gCheatSpare2, "waxpod"),    Row(&gCheatHalfSize, "glumpet"),
    Row(&gCheatSpare3, "bostwerrid"), Row(&gCheatCar33, "tavy"),       {nullptr, {}},
};

int32_t CheckCheatName(const char* name)
{
    if (gSplitSetupActive || !gCheatTable[0].flag || !name) return 0;
    for (const CHEAT_ENTRY* row = gCheatTable; row->flag; ++row) {
        bool match = false;
        for (int32_t j = 0; j < 12; ++j) {
            const uint8_t stored = row->word[j];
            const bool ended = name[j] == '\0';
            // The stored word ends here, so a longer name that merely begins with it fails.
            if (stored == 0) {
                match = ended;
                break;
            }
            if (ended || stored != uint8_t(~uint8_t(std::toupper(uint8_t(name[j]))))) break;
        }
        if (!match) continue;
        *row->flag = 1;
        RefreshCarAvailability();
        PlaySoundEvent(kCheatSound, 0, nullptr, 22050, 127);
        return 1;
    }
    return 0;
}
