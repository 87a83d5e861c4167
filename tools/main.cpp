// kestrune-content <data folder>: writes the game's content set.
#include <cstdio>
#include <exception>

#include "content_generator.h"

// The exit status is 2 for a wrong argument count, 1 when generation throws a standard exception
// and 0 on success; files already written are not removed here.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune-content <data folder>\n");
        return 2;
    }
    try {
        int files = content::GenerateContent(argv[1]);
        std::printf("kestrune-content: %d files written to %s\n", files, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune-content: %s\n", e.what());
        return 1;
    }
    return 0;
}
