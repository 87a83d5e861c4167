// The content generator's output for the tests. The generator runs once per
// build tree, into a shared folder beside the test binary; each test gets a
// view of that folder of its own, whose files are hard links to the shared
// ones (copies where the file system cannot link). A test may add, delete or
// replace files in its view; it must never write into a view's file in place,
// which would change the shared file for every later test
// (ScratchDir::write replaces the file it writes). The ctest run ends with a
// check that the shared folder is still what the generator wrote.
#pragma once
#include <filesystem>
#include <string>

namespace kstest {

// The shared folder, generated on first use (or again when the generator was
// rebuilt since), under a file lock so parallel test processes generate it
// once. Empty when the generator is not built or failed.
const std::filesystem::path& SharedGeneratedContent();

// Fills dir (made if missing) with a view of the shared folder. False when
// there is no shared folder or the view could not be made.
bool MakeGeneratedContentView(const std::filesystem::path& dir);

// One view for the whole process, made on first use; empty on failure.
const std::filesystem::path& GeneratedContent();

// The files of the shared folder that differ from what the generator wrote
// (changed, added or gone), one per line; "" when it is unchanged.
std::string SharedGeneratedContentChanges();

} // namespace kstest
