#pragma once

// Under the leak checker, the graphics and sound drivers the process opened
// keep allocations for its whole life and are unloaded at shutdown, after
// which the checker can no longer tell whose allocations they were: they show
// as leaks of an unknown module that no suppression can name. Called before
// the drivers are shut down, this keeps every library now loaded mapped until
// the process ends, so the checker sees their allocations under their own
// names. Does nothing in a build without the leak checker.
void KeepLoadedLibrariesForLeakCheck();
