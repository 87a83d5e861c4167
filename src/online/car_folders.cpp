/*
 * Translates between catalogue indices and folder names; the reverse lookup is a linear scan over
 * the forward one.
 */
#include "online/car_folders.h"

#include <stdexcept>

#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

std::string GetCarFolderName(int32_t car) { return CatalogueFolderName(GetCarCataloguePath(car)); }

int32_t FindCarByFolderName(const std::string& folder) {
    // The size test must precede GetCarFolderName, which throws outside the catalogue.
    for (int32_t car = 0; car < gCarCount; car++)
        if (size_t(car) < gCarCatalogue.size() && GetCarFolderName(car) == folder) return car;
    throw std::runtime_error("Missing car: " + folder);
}
