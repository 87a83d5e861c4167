/*
 * Holds the stock folder list and two tables indexed by car id, the parameters path and the
 * installed flag, and answers lookups on them. The path lookup throws for an id outside the
 * catalogue, while the installed test answers false, so ids can be probed freely with it. The
 * intro check combines files on disk with those flags, so the tables must be filled before it can
 * succeed.
 */
#include "vehicle/car_catalogue.h"

#include <stdexcept>

#include "level/content_files.h"

const char* const gStockCarFolders[STOCK_CAR_COUNT] = {
    "D:\\cars\\car00", "D:\\cars\\car01", "D:\\cars\\car02", "D:\\cars\\car03", "D:\\cars\\car04",
    "D:\\cars\\car05", "D:\\cars\\car06", "D:\\cars\\car07", "D:\\cars\\car08", "D:\\cars\\car09",
    "D:\\cars\\car10", "D:\\cars\\car11", "D:\\cars\\car12", "D:\\cars\\car13", "D:\\cars\\car14",
    "D:\\cars\\car15", "D:\\cars\\car16", "D:\\cars\\car17", "D:\\cars\\car18", "D:\\cars\\car19",
    "D:\\cars\\car20", "D:\\cars\\car21", "D:\\cars\\car22", "D:\\cars\\car23", "D:\\cars\\car24",
    "D:\\cars\\car25", "D:\\cars\\car26", "D:\\cars\\car27", "D:\\cars\\car28", "D:\\cars\\car29",
    "D:\\cars\\car30", "D:\\cars\\car31", "D:\\cars\\car32", "D:\\cars\\car33", "D:\\cars\\car34",
    "D:\\cars\\car35", "D:\\cars\\car36", "D:\\cars\\car37", "D:\\cars\\car38", "D:\\cars\\car39",
    "D:\\cars\\car40", "D:\\cars\\car41", "D:\\cars\\car42", "D:\\cars\\car43", "D:\\cars\\car44",
    "D:\\cars\\car45", "D:\\cars\\car46", "D:\\cars\\car47", "D:\\cars\\car48",
};

std::vector<std::string> gCarCatalogue;
std::vector<uint8_t> gCarInstalled;

const char* GetCarCataloguePath(int32_t car) {
    if (car < 0 || static_cast<size_t>(car) >= gCarCatalogue.size())
        throw std::runtime_error("Invalid car catalogue index");
    // The pointer belongs to the catalogue's string and goes stale when that entry or the vector
    // changes.
    return gCarCatalogue[car].c_str();
}

bool IsCarInstalled(int32_t car) {
    return car >= 0 && static_cast<size_t>(car) < gCarInstalled.size() && gCarInstalled[car] != 0;
}

bool AreTindrelCarsInstalled() {
    return IsCarInstalled(29) && IsCarInstalled(30) && IsCarInstalled(31) && IsCarInstalled(32);
}

const char* GetIntroPathFile() { return "levels/intro/ufopath.pth"; }

bool IsIntroInstalled() {
    for (const char* ext : {".inf", ".w", ".ncp"})
        if (!IsContentFile(std::string("levels/intro/intro") + ext)) return false;
    return IsContentFile(GetIntroPathFile()) && IsCarInstalled(0) && IsCarInstalled(13) && IsCarInstalled(33);
}

std::string CatalogueFolderName(const std::string& parametersPath) {
    size_t end = parametersPath.find_last_of("\\/");
    // The zero test also keeps end - 1 below from wrapping around.
    if (end == std::string::npos || end == 0) return std::string();
    // Searching from end - 1 skips the last separator. In "D:\cars\car05\parameters.txt" end is
    // 13, the separator before it is at 7, and characters 8 to 12 give "car05".
    size_t start = parametersPath.find_last_of("\\/", end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return parametersPath.substr(start, end - start);
}
