// The crash handler: an access violation (SIGSEGV, SIGBUS) or an integer
// division by zero (SIGFPE with FPE_INTDIV) prints one line on the standard
// error stream,
//     [ERROR] Exception c0000005 at 0x55d0c3a1b2c4. Crash report: logs/kestrune-crash-123.log
// writes the report (the "Exception" line, then at most 40 frames as
// "symbol + displacement" or the bare address), leaves the code in the
// console channel's exit-status word, and hands the signal back to the action
// that was there before, so the process dies by its own signal (or the
// sanitizer reports it). Every other signal and code passes untouched.
//
// The handler calls only async-signal-safe functions (open, write, close,
// sigaction, raise, nanosleep) and backtrace, warmed up at install; symbols
// come from the executable's own ELF symbol table, mapped at install. The
// first fault wins; a fault on another thread waits for its report.
#pragma once
#include <string>

// Installs the handler (once per process), the main thread's alternate stack,
// and the alternate stacks of the task scheduler's workers; makes standard
// output unbuffered.
void InstallCrashHandler();
// Copies the report path where the handler can read it; called whenever
// gCrashLogPath changes.
void SetCrashReportPath(const std::string& path);
// A real store through a null pointer (the crash scenario).
[[gnu::noinline]] void CrashByNullStore();
