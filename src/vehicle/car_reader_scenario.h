// The car half of the "--test-car-reader" verification: the number readers on
// a temporary file, then the fixtures lf.txt and crlf.txt (the same car with
// LF and CRLF line ends) read into car 0. Car 0's records are kept and put back
// afterwards. Prints the PASS line; throws through ThrowAssetError with the
// title "Reader test" on the first failed check.
#pragma once
#include <string>

// tests/fixtures/car-reader of the source tree this program was built from.
std::string DefaultCarReaderFixtureDir();

void TestCarReader(const std::string& fixtureDir = DefaultCarReaderFixtureDir());
