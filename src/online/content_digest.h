// Content digests: peers race identical cars on identical tracks, so before
// they admit, start, load or move to a championship round they compare the
// SHA-256 of the files that decide the simulation: a car's parameters file and
// a track's physics files. A digest is 64 lower-case hexadecimal characters of
// the byte stream "path, then contents" of each file in path order.
#pragma once
#include <string>
#include <vector>

// Paths relative to the data folder in generic form; the list is sorted
// (element by element, by UTF-16 code units) before hashing. A file that
// cannot be read fails with "Cannot read multiplayer content".
std::string HashFilesSha256(std::vector<std::string> paths);
// The path order HashFilesSha256 uses.
bool DigestPathLess(const std::string& a, const std::string& b);
// "cars/<folder>/parameters.txt"; "Missing car: <folder>" for a folder that
// names no catalogue car.
std::string ComputeCarDigest(const std::string& carFolder);
// The room track's files below its level folder (any depth) with the
// extensions .ncp .fin .fan .pan .fob .taz .inf .fld .tri (case-sensitive);
// "Missing track: <text>" for an unknown track, "Track physics files are
// missing" when none qualifies.
std::string ComputeTrackDigest();
