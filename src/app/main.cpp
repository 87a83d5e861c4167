/*
 * Hands the command line to RunKestrune and returns its exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return RunKestrune(argc, argv); }
