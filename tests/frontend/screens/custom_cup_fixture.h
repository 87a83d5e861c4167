// Custom championship tests: a car table of given ratings (every car
// installed and CPU-selectable unless a test says otherwise), the globals of
// the saved and started championships put back afterwards, and a folder
// switch that is unset for the test's lifetime.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/screens/custom_cups.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace cuptest {

// Car i has ratings[i].
class CarTable {
public:
    explicit CarTable(const std::vector<int32_t>& ratings) {
        savedInfo_ = gCarInfo;
        savedCount_ = gCarCount;
        savedInstalled_ = gCarInstalled;
        savedSelected_ = gSelectedCar;
        cars_.assign(ratings.size(), CAR_INFO{});
        for (size_t car = 0; car < ratings.size(); car++) {
            cars_[car].rating = ratings[car];
            std::snprintf(cars_[car].name, sizeof cars_[car].name, "Car %d", int(car % 1000));
            savedExt_[int32_t(car)] = *GetCarInfoExt(int32_t(car));
            GetCarInfoExt(int32_t(car))->cpuSelectable = 1;
        }
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        gCarInstalled.assign(cars_.size(), 1);
        gSelectedCar = 0;
    }
    ~CarTable() {
        for (const auto& [car, ext] : savedExt_) *GetCarInfoExt(car) = ext;
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gCarInstalled = savedInstalled_;
        gSelectedCar = savedSelected_;
    }
    CarTable(const CarTable&) = delete;
    CarTable& operator=(const CarTable&) = delete;

private:
    std::vector<CAR_INFO> cars_;
    CAR_INFO* savedInfo_ = nullptr;
    int32_t savedCount_ = 0;
    std::vector<uint8_t> savedInstalled_;
    int32_t savedSelected_ = 0;
    std::map<int32_t, CAR_INFO_EXT> savedExt_;
};

// The scan's list, the selection, the active championship, cup row 5 and
// the labels, put back when the object goes.
class CupGlobals {
public:
    CupGlobals()
        : cups_(gCustomCups), selected_(gSelectedCustomCup), active_(gActiveCustomCup), row_(gCups[5]),
          title_(gCustomCupTitle), label_(gCustomCupLabel) {
        gCustomCups.clear();
        gSelectedCustomCup = 0;
        gActiveCustomCup = CustomCup{};
        gCups[5] = CUP{};
    }
    ~CupGlobals() {
        gCustomCups = cups_;
        gSelectedCustomCup = selected_;
        gActiveCustomCup = active_;
        gCups[5] = row_;
        gCustomCupTitle = title_;
        gCustomCupLabel = label_;
    }
    CupGlobals(const CupGlobals&) = delete;
    CupGlobals& operator=(const CupGlobals&) = delete;

private:
    std::vector<CustomCup> cups_;
    int32_t selected_;
    CustomCup active_;
    CUP row_;
    std::wstring title_;
    std::wstring label_;
};

// KESTRUNE_CUSTOM_CUPS_DIR unset (the default folder in the save folder)
// until the object goes; set() names a folder of the test's own.
class CupsFolderSwitch {
public:
    CupsFolderSwitch() {
        if (const char* value = std::getenv(kName)) saved_ = value;
        unsetenv(kName);
    }
    ~CupsFolderSwitch() {
        if (saved_) setenv(kName, saved_->c_str(), 1);
        else unsetenv(kName);
    }
    void set(const std::string& folder) { setenv(kName, folder.c_str(), 1); }
    void clear() { unsetenv(kName); }
    CupsFolderSwitch(const CupsFolderSwitch&) = delete;
    CupsFolderSwitch& operator=(const CupsFolderSwitch&) = delete;

private:
    static constexpr const char* kName = "KESTRUNE_CUSTOM_CUPS_DIR";
    std::optional<std::string> saved_;
};

// One round on a track, with the given laps and bot category, no variant.
inline CustomCupRound Round(const char* track, int32_t laps = 3, int32_t bots = -2, int32_t mirrored = 0,
                            int32_t reversed = 0) {
    CustomCupRound round;
    round.track = track;
    round.laps = laps;
    round.botCategory = bots;
    round.mirrored = mirrored;
    round.reversed = reversed;
    return round;
}

inline CustomCup Cup(const char* name, std::vector<CustomCupRound> rounds) {
    CustomCup cup;
    cup.name = name;
    cup.rounds = std::move(rounds);
    return cup;
}

} // namespace cuptest
