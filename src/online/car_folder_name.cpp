/*
 * Gives a car's folder name, or an empty string for an index outside gCarCatalogue.
 */
#include "online/online_services.h"

#include "vehicle/car_catalogue.h"

std::string GetCarFolderName(int car) {
    if (car < 0 || static_cast<size_t>(car) >= gCarCatalogue.size()) return std::string();
    return CatalogueFolderName(gCarCatalogue[car]);
}
