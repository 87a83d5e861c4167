// The car catalogue: stock car ids 0..48 (fixed, installed or not) and the
// custom cars from id 49 on, each with the path of its parameters.txt.
// Filled by DiscoverContent (level/content_discovery.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t STOCK_CAR_COUNT = 49;
constexpr int32_t FIRST_CUSTOM_CAR = 49;

extern const char* const gStockCarFolders[STOCK_CAR_COUNT];  // "D:\cars\car00" .. "D:\cars\car48"
extern std::vector<std::string> gCarCatalogue;   // parameters path per car id
extern std::vector<uint8_t> gCarInstalled;       // 1: read and its collision file exists

// The car's parameters path; throws "Invalid car catalogue index" outside the catalogue.
const char* GetCarCataloguePath(int32_t car);
bool IsCarInstalled(int32_t car);                 // false outside gCarInstalled
bool AreTindrelCarsInstalled();                   // cars 29..32 (game mode 3)
const char* GetIntroPathFile();                   // "levels/intro/ufopath.pth"
// The intro level's .inf, .w, .ncp and path file exist, and cars 0, 13 and 33 are installed.
bool IsIntroInstalled();
// The folder holding a catalogue path's file: "D:\cars\car05\parameters.txt" -> "car05".
std::string CatalogueFolderName(const std::string& parametersPath);
