// Program entry: run modes, the data folder, start-up, the frame loop, shutdown.
#pragma once

// main(): 0 after a normal end, 1 after a fatal error.
int RunKestrune(int argc, char** argv);
