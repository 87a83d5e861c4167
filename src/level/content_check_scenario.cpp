/*
 * Stops start-up with an exception unless a car is installed, a level exists for one of the modes
 * that discovery also tries for its default track, and graphics have not started.
 */
#include "level/content_check_scenario.h"

#include <cstdio>
#include <stdexcept>

#include "level/level_queries.h"
#include "vehicle/car_catalogue.h"

void CheckStartupContent(bool graphicsStarted) {
    bool car = false;
    for (size_t id = 0; id < gCarInstalled.size(); id++)
        if (gCarInstalled[id]) car = true;
    if (!car) throw std::runtime_error("No installed car after content discovery");
    // A negative index means no level for that mode; one hit is enough.
    if (FindFirstLevelForMode(2) < 0 && FindFirstLevelForMode(9) < 0 && FindFirstLevelForMode(6) < 0)
        throw std::runtime_error("No playable track after content discovery");
    if (graphicsStarted) throw std::runtime_error("Content check ran after graphics initialization");
    std::printf("PASS startup content: installed car and playable track found before graphics initialization\n");
}
