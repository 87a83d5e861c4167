#include "devtools/gameplay_scenarios.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "objects/pickups.h"
#include "race/race_setup.h"

void TestPickupDistribution()
{
    const int32_t savedEntries = gRaceSetup.entryCount;
    NormalisePickupWeights();
    int16_t normalised[4][11];
    static_assert(sizeof normalised == 88, "the four rows with their totals");
    std::memcpy(normalised, gPickupWeights, sizeof normalised);

    for (int32_t entries = 1; entries <= 6; ++entries) {
        gRaceSetup.entryCount = entries;
        BuildPickupWeights();
        BuildPickupWeights();
        if (std::memcmp(normalised, gPickupWeights, sizeof normalised) != 0)
            throw std::runtime_error("Race restart renormalized pickup weights");

        // Place `entries` stands for a CPU driver and reads row 100.
        for (int32_t place = 0; place <= entries; ++place) {
            const bool cpu = place == entries;
            long counts[11] = {};
            for (int32_t v = 0; v < 32768; ++v) counts[SelectPickupWeapon(place, cpu, v)]++;

            int32_t spread = 0;
            for (long c : counts) spread += c > 1;
            if (spread < 10) throw std::runtime_error("Pickup distribution collapsed");
            if ((place == 0 || cpu) && counts[10] > 1)
                throw std::runtime_error("Leader/CPU incorrectly receives global stars");
            if (entries == 6 && place == 5 && (counts[10] < 1500 || counts[10] > 1800))
                throw std::runtime_error("Last-place star probability differs from PC weights");
            if (entries == 6) {
                std::printf("PICKUP %s %ld:", cpu ? "CPU" : "position", long(place));
                for (long c : counts) std::printf(" %ld", c);
                std::printf("\n");
            }
        }
    }
    gRaceSetup.entryCount = savedEntries;
    BuildPickupWeights();
    std::printf("PASS exhaustive 15-bit pickup selection, 1-6 players, every race position and CPU, repeated "
                "initialization\n");
    std::fflush(stdout);
}
