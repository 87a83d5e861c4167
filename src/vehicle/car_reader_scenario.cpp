/*
 * Checks the car parameter reader by parsing known text and comparing exact results. TestCarReader
 * first puts car 0 under a guard, then runs the number reader on a temporary file, then reads two
 * fixtures into car 0 and compares both chosen fields and raw bytes. The steps share the global
 * car table, the shadow map and the reader's target list, so the guard must exist before the first
 * of them writes. A mismatch leaves through Fail, and the guard restores the state as the stack
 * unwinds.
 */
#include "vehicle/car_reader_scenario.h"

#include "platform/file_access.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/parameter_reader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

std::string DefaultCarReaderFixtureDir() {
    // The build names the source tree it was configured from.
    std::filesystem::path root = KESTRUNE_SOURCE_DIR;
    return (root / "tests" / "fixtures" / "car-reader").string();
}

namespace {

[[noreturn]] void Fail(const char* detail) { ThrowAssetError("Reader test", detail); }

struct FileCloser {
    // unique_ptr does not call its deleter on a null pointer, so a failed open never reaches
    // fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Keeps car 0 (and the reader's target list and label) and puts them back,
// also when a check throws.
class CarZeroGuard {
public:
    // hadCars_ is taken before the allocation below, so the destructor knows whether to restore a
    // record or to empty the table again.
    CarZeroGuard() : hadCars_(gCarCount > 0) {
        if (!hadCars_) AllocateCarInfo(1);
        info_ = gCarInfo[0];
        ext_ = *GetCarInfoExt(0);
        // Uses find because operator[] would create the entry and hide whether car 0 had one.
        auto shadow = gCarShadows.find(0);
        hadShadow_ = shadow != gCarShadows.end();
        if (hadShadow_) shadow_ = shadow->second;
        targets_ = gCarParamTargets;
        targetCount_ = gCarParamTargetCount;
        label_ = gCarParamFileLabel;
    }
    ~CarZeroGuard() {
        gCarParamTargets = targets_;
        gCarParamTargetCount = targetCount_;
        gCarParamFileLabel = label_;
        if (hadShadow_) gCarShadows[0] = shadow_;
        else gCarShadows.erase(0);
        *GetCarInfoExt(0) = ext_;
        if (hadCars_) gCarInfo[0] = info_;
        else AllocateCarInfo(0);
    }
    // A copy would run the restore a second time.
    CarZeroGuard(const CarZeroGuard&) = delete;
    CarZeroGuard& operator=(const CarZeroGuard&) = delete;

private:
    bool hadCars_;
    CAR_INFO info_;
    CAR_INFO_EXT ext_;
    bool hadShadow_ = false;
    CAR_SHADOW shadow_;
    const int32_t* targets_;
    int32_t targetCount_;
    std::string label_;
};

void CheckNumberReaders() {
    FilePtr file(std::tmpfile());
    // Eight tokens must be accepted, then three refused. "42.5.000000" must give 42.5, "1.8foo"
    // must give 1.8, and a lone "f" counts as a successful 0.
    const char text[] = "1.8f, 0.0f, -2.5F, 1e-3f, 2500, 42.5.000000, 1.8foo, f, nan, inf, 1e100";
    if (!file || std::fputs(text, file.get()) < 0 || std::fflush(file.get()) != 0)
        Fail("Cannot create numeric fixture");
    std::rewind(file.get());
    PARAM_STREAM stream;
    if (!LoadParamStream(&stream, file.get())) Fail("Cannot create numeric fixture");

    const float expected[] = {1.8f, 0.0f, -2.5f, 0.001f, 2500.0f, 42.5f, 1.8f, 0.0f};
    for (float want : expected) {
        // Starting at -1 shows that the reader really wrote the value; otherwise an untouched
        // variable could pass for an expected 0.
        float value = -1.0f;
        if (!ReadCarFloat(&value, &stream) || value != want) Fail("Numeric compatibility validation failed");
    }
    // A refused token must still store 0 over the -1, besides returning failure.
    for (int i = 0; i < 3; i++) {  // nan, inf, 1e100
        float value = -1.0f;
        if (ReadCarFloat(&value, &stream) || value != 0.0f) Fail("Numeric compatibility validation failed");
    }
}

void ReadFixture(const std::filesystem::path& path) {
    // InitCarInfoDefaults sets only a few fields, so without this the others would carry over from
    // the previous fixture. It also zeroes the bytes behind string terminators, which the later
    // memcmp compares too.
    std::memset(&gCarInfo[0], 0, sizeof(CAR_INFO));
    gCarShadows.erase(0);
    InitCarInfoDefaults(1);
    FilePtr file(OpenGameFile(path.string().c_str(), "rb"));
    if (!file) Fail("Missing fixture");
    static const int32_t kCarZero[] = {0};
    gCarParamTargets = kCarZero;
    gCarParamTargetCount = 1;
    gCarParamFileLabel = path.string();
    int32_t ok = ReadCarParameters(file.get());
    // The target list is cleared before the result is checked, so a failed read does not leave it
    // set.
    gCarParamTargets = nullptr;
    gCarParamTargetCount = 0;
    gCarParamFileLabel = "car parameters";
    if (!ok) Fail("Car section values were lost or assigned to the wrong section");
}

void CheckFixtureValues() {
    const CAR_INFO& car = gCarInfo[0];
    const CAR_INFO_EXT& ext = *GetCarInfoExt(0);
    // Spinner type 2, cpuSelectable 0 and useDefault 0 differ from the defaults, so they show that
    // the file's values arrived. envRgb 660510 is red 10, green 20, blue 30: 10 * 65536 + 20 * 256
    // + 30.
    bool ok =
        std::strcmp(car.collFile, "D:\\cars/skorrel/hull.hul") == 0 &&
        std::strcmp(car.tPageFile, "D:\\cars/skorrel/car.bmp") == 0 &&
        car.body.modelNum == 3 && car.body.mass == 2.0f &&
        car.spinner.type == 2 && car.spinner.trans.z == -5.0f && car.spinner.transVel > 3.0f &&
        car.spinner.modelNum == 8 &&
        car.aerial.secModelNum == 17 && car.aerial.topModelNum == 18 &&
        car.com.z == 7.0f &&
        std::strstr(car.tCarBoxFile, "carbox.bmp") != nullptr &&
        car.modelFile[4][0] == '\0' && car.modelFile[5][0] == '\0' &&
        std::strcmp(car.modelFile[6], "D:\\cars/example with spaces.prm") == 0 &&
        ext.cpuSelectable == 0 && ext.statistics != 0 && ext.camAttached != 0 && ext.useDefault == 0 &&
        ext.fixedOffset == 0 && ext.fixedLook != 0 &&
        ext.hoodOffset.y == -50.0f && ext.rearOffset.z == 20.0f &&
        ext.hoodLook == 0.03f && ext.rearLook == -0.02f &&
        ext.sfxHonk[0] == '\0' &&
        std::strstr(ext.sfxEngine, "cars/test/motor.wav") != nullptr &&
        std::strstr(ext.sfxServo, "cars/test/servo.wav") != nullptr &&
        car.envRgb == 660510u;
    // Wheels 0..3 must hold models 4, 5, 6 and 7, so wheel sections stored in the wrong order or
    // all in one record are noticed.
    for (int i = 0; i < CAR_PART_COUNT; i++) ok = ok && car.wheel[i].modelNum == 4 + i;
    if (!ok) Fail("Car section values were lost or assigned to the wrong section");
}

} // namespace

void TestCarReader(const std::string& fixtureDir) {
    CarZeroGuard guard;
    CheckNumberReaders();

    const std::filesystem::path dir = fixtureDir;
    ReadFixture(dir / "lf.txt");
    CheckFixtureValues();
    // Copies, because the second ReadFixture overwrites car 0 in place.
    const CAR_INFO lfInfo = gCarInfo[0];
    const CAR_INFO_EXT lfExt = *GetCarInfoExt(0);

    ReadFixture(dir / "crlf.txt");
    CheckFixtureValues();
    // The byte comparison also covers the fields that CheckFixtureValues does not name.
    if (std::memcmp(&lfInfo, &gCarInfo[0], sizeof(CAR_INFO)) != 0 ||
        std::memcmp(&lfExt, GetCarInfoExt(0), sizeof(CAR_INFO_EXT)) != 0)
        Fail("Car section values were lost or assigned to the wrong section");

    std::printf("PASS car parameter reader: LF/CRLF, comments, adjacent braces, optional fields and all four wheels\n");
    std::fflush(stdout);
}
