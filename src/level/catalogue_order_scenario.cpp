/*
 * Tests the name comparison on fixed strings, then walks the live car and level tables to see that
 * they follow it. The tables are only read, so content discovery must have filled and sorted them
 * beforehand. The first failed condition throws and ends the test, so the PASS line with its
 * counts is reached when every check held.
 */
#include "level/catalogue_order_scenario.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/catalogue_names.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

// Converts the name the same way as the sort in content discovery, so both compare equal text.
// strnlen stops at the array's end when the name fills it without a terminator.
std::wstring CarDisplayName(int32_t car) {
    const char* name = gCarInfo[car].name;
    return CodePageToWide(std::string(name, strnlen(name, sizeof gCarInfo[car].name)));
}

} // namespace

void TestCatalogueOrder() {
    const char* kNameOrder = "Catalogue must sort display names case-insensitively before paths";
    // Each pair is tested in both directions, because a comparison that returned true for
    // everything would pass a one-way test.
    Check(CompareCatalogueNames(L"Alpha", "", L"beta", "") && !CompareCatalogueNames(L"beta", "", L"Alpha", ""),
          kNameOrder);
    // Plain character order would put Zulu (0x5A) before apple (0x61); folding turns Z into 0x7A,
    // which sorts after.
    Check(CompareCatalogueNames(L"apple", "", L"Zulu", "") && !CompareCatalogueNames(L"Zulu", "", L"apple", ""),
          kNameOrder);
    Check(CompareCatalogueNames(L"Same", "a-folder", L"same", "z-folder") &&
              !CompareCatalogueNames(L"same", "z-folder", L"Same", "a-folder"),
          kNameOrder);

    for (int32_t id = 0; id < STOCK_CAR_COUNT; id++) {
        const std::string stock = std::string(gStockCarFolders[id]) + "\\parameters.txt";
        Check(stock == GetCarCataloguePath(id), "Stock car IDs changed during catalogue sorting");
    }
    long customCars = 0;
    // Neighbours are compared, and equal entries pass because the later one just must not sort
    // before the earlier. The first car has no predecessor but is still counted: three cars give
    // two comparisons and a count of 3.
    for (int32_t id = FIRST_CUSTOM_CAR; id < gCarCount; id++, customCars++) {
        if (id == FIRST_CUSTOM_CAR) continue;
        const std::wstring name = CarDisplayName(id), previous = CarDisplayName(id - 1);
        Check(!CompareCatalogueNames(name.c_str(), GetCarCataloguePath(id), previous.c_str(),
                                     GetCarCataloguePath(id - 1)),
              "Custom cars are not ordered by display name");
    }
    long customLevels = 0;
    for (int32_t index = LEVEL_STOCK_COUNT; index < gLevelCount; index++, customLevels++) {
        if (index == LEVEL_STOCK_COUNT) continue;
        const LEVEL_ENTRY* row = GetLevelEntry(index);
        const LEVEL_ENTRY* previous = GetLevelEntry(index - 1);
        Check(row && previous, "Custom tracks are not ordered by display name");
        Check(!CompareCatalogueNames(row->displayName, row->path, previous->displayName, previous->path),
              "Custom tracks are not ordered by display name");
    }
    std::printf("PASS display-name order: %ld custom cars, %ld custom tracks; stock IDs preserved\n", customCars,
                customLevels);
    std::fflush(stdout);
}
