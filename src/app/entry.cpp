#include "app/entry.h"

int RunKestrune(int, char**) { return 0; }
