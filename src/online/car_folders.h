// Between a car's catalogue index and the folder name that names it on the wire.
#pragma once
#include <cstdint>
#include <string>

// The folder that holds the car's parameters file; throws "Invalid car
// catalogue index" for an index outside the catalogue.
std::string GetCarFolderName(int32_t car);
// The first car whose folder name equals the text byte for byte; throws
// "Missing car: <folder>" when none does.
int32_t FindCarByFolderName(const std::string& folder);
