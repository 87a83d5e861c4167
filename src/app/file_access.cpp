/*
 * Resolves a game path before handing it to fopen, and turns broken content into a
 * std::runtime_error that names the problem.
 */
#include "app/file_access.h"

#include "app/data_paths.h"

#include <stdexcept>

std::string gSaveDirectory = "saves";

FILE* OpenGameFile(const char* path, const char* mode) {
    // TODO(paths): the save-folder check for write modes.
    std::string resolved = ResolveDataPath(path);
    return std::fopen(resolved.c_str(), mode);
}

void ThrowAssetError(const char* kind, const char* detail) {
    if (!kind) kind = "Asset error";
    if (!detail) detail = "Unknown error";
    std::fprintf(stderr, "ASSET: %s: %s\n", kind, detail);
    // Flushed before the throw, so the message is out even if nothing catches the exception.
    std::fflush(stderr);
    throw std::runtime_error(std::string(kind) + ": " + detail);
}

void ThrowLevelLoaderFatalError() {
    throw std::runtime_error("Original level loader reported a fatal asset error");
}
