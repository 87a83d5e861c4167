// Small data folders for the catalogue tests: cars and levels written into a
// scratch folder that is the current directory while a test runs.
#pragma once
#include <string>

#include "test_support.h"

namespace kstest {

// The values an installed car must give: those the car set-up divides by, and
// a positive inertia.
inline const char* const kCarDivisors =
    "TOPSPEED 30\nBODY { MASS 1.5 INERTIA 1000 0 0 0 1000 0 0 0 1000 }\nWHEEL 0-3 { RADIUS 10 MASS 0.2 }\n";

// cars/<folder>/parameters.txt naming the car, with its collision file
// (omitted when withHull is false) and texture page "car.bmp".
inline void WriteCar(const ScratchDir& dir, const std::string& folder, const std::string& name,
                     const std::string& extra = "", bool withHull = true) {
    const std::string base = "cars/" + folder + "/";
    dir.write(base + "parameters.txt", "{\nNAME \"" + name + "\"\nCOLL \"" + base + "hull.hul\"\nTPAGE \"" + base +
                                           "car.bmp\"\nTCARBOX \"" + base + "carbox.bmp\"\n" + kCarDivisors + extra +
                                           "}\n");
    if (withHull) dir.write(base + "hull.hul", "hull");
    dir.write(base + "car.bmp", "bmp");
}

// levels/<folder>/<folder>.inf (with the given text), .w and .ncp.
inline void WriteLevel(const ScratchDir& dir, const std::string& folder, const std::string& inf = "") {
    const std::string base = "levels/" + folder + "/" + folder;
    dir.write(base + ".inf", inf);
    dir.write(base + ".w", "w");
    dir.write(base + ".ncp", "ncp");
}

} // namespace kstest
