// The car parameters reader (module ks_vehicle_parameter_reader): parses one
// car's parameters.txt into CAR_INFO and CAR_INFO_EXT of every car in the
// target list.
//
// Failures come in three kinds:
//  - fatal value errors are thrown through ThrowAssetError("Initialisation Error", ...):
//    "Car parameter token is too long", "Could not find file name",
//    "Car parameter filename is too long", "Could not read integer",
//    "Could not read vector", "Invalid number list for\n<Model|Wheel|Spring|Axle|Pin>",
//    "Car parameter filename leaves the data folder: <name>" (absolute names and ".."),
//    "Car parameter <key> must be a finite non-zero number" (BODY MASS, WHEEL MASS,
//    WHEEL RADIUS, TOPSPEED: values that the car set-up divides by);
//  - structural problems make the reader return 0 (the caller reports
//    "Invalid car parameters");
//  - warnings go to stderr, prefixed with gCarParamFileLabel, and reading goes on.
// Values written before a failure stay in the records.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/vector3.h"
#include "vehicle/car_info.h"
#include "vehicle/parameter_tokenizer.h"

// Every value read is written to all cars of this list (ids into gCarInfo).
extern const int32_t* gCarParamTargets;
extern int32_t gCarParamTargetCount;
// Prefix of the warnings: the path of the file being read, else "car parameters".
extern std::string gCarParamFileLabel;

// A car about to be installed: every value the car set-up divides by (TOPSPEED,
// BODY MASS, the RADIUS and MASS of all four wheels) must be finite and non-zero
// with a finite reciprocal, however it got there: a file that leaves a key out
// keeps 0 ("Car parameter <key> must be a finite non-zero number"). The body's
// and the wheels' masses and the diagonal of the body's inertia must be
// positive ("Car parameter <key> must be a positive number, not <value>"), and
// no value the car set-up or the physics use may exceed CAR_VALUE_LIMIT in
// size ("Car parameter <key> <value> is beyond 1e+06; no car has such a
// value"): such a car would make its body NaN within a few steps. Throws the
// reader's fatal error, naming the first key that fails.
constexpr float CAR_VALUE_LIMIT = 1.0e6f;
void CheckCarValues(const CAR_INFO& car);
bool IsUsableCarDivisor(float v);

// Parses one opened file (left open). 1 on success, 0 when the file is
// structurally invalid; fatal errors are thrown.
int32_t ReadCarParameters(FILE* file);
// The same for a text in memory.
int32_t ReadCarParametersFromText(std::string_view text);

// Value readers of the keyword handlers (also used by the level information reader).
int32_t ReadCarFileName(char buffer[PARAM_TOKEN_SIZE], PARAM_STREAM* stream);  // fatal on failure
int32_t ReadCarInt(int32_t* out, PARAM_STREAM* stream);                        // fatal on failure
int32_t ReadCarBool(int32_t* out, PARAM_STREAM* stream);                       // 0 and *out 0 on failure
int32_t ReadCarFloat(float* out, PARAM_STREAM* stream);                        // 0 and *out 0 on failure
void ReadCarVector(VECTOR3* out, PARAM_STREAM* stream);                        // fatal on failure
// "a", "a,b", "a-b" (a run, either direction) ... into out[0..max-1]: the
// number of entries, or -1 for a negative first number, a run end outside
// 0..max-1 or more than max entries. Other entries are the caller's to check.
int32_t ReadNumberList(int32_t* out, int32_t max, PARAM_STREAM* stream);
void SkipUnsupportedCarField(PARAM_STREAM* stream, const char* name);

[[noreturn]] void ThrowCarParameterError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowNumberListError(const char* name);
