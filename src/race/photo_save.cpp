// Writing photo mode's pictures: the presented frame as an opaque 8-bit RGBA
// PNG in the "screenshots" folder, named after the wall clock's milliseconds.
#include "race/photo_mode.h"

#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/save_file.h"
#include "render/renderer.h"

namespace {

// Turns a presented frame into a PNG file. SavePhoto consumes the request and fetches the pixels
// and size from the renderer; SavePhotoPixels makes the folder, picks a free name, encodes in
// memory and writes the result. Success and failure both end in gPhotoMessage, where the overlay
// picks the text up.
constexpr auto kSavedMessageTime = std::chrono::seconds(3);

void AppendBytes(void* context, void* data, int size) {
    // Appending makes the result independent of how many pieces the encoder delivers.
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

void ReportFailure(const std::string& error) {
    gPhotoMessage = L"Could not save photo";
    // The clock never gets here, so the text stays until a new capture press or a new entry clears
    // it.
    gPhotoMessageUntil = std::chrono::steady_clock::time_point::max();
    std::fprintf(stderr, "Photo save failed: %s\n", error.c_str());
    std::fflush(stderr);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    // Looks at a link itself and not its target, so a dangling link also counts as a taken name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

std::filesystem::path ScreenshotFolder(const std::filesystem::path& base) { return base / "screenshots"; }

std::filesystem::path ChoosePhotoPath(const std::filesystem::path& folder, uint64_t ms) {
    const std::string stem = "photo-" + std::to_string(ms);
    std::filesystem::path path = folder / (stem + ".png");
    // With photo-5.png and photo-5-1.png present, this stops at photo-5-2.png.
    for (uint64_t n = 1; Exists(path); ++n) path = folder / (stem + "-" + std::to_string(n) + ".png");
    return path;
}

std::filesystem::path SavePhotoPixels(std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    const std::filesystem::path folder = ScreenshotFolder("");
    std::error_code error;
    // An existing folder is no error; the test after it catches a plain file of that name.
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        ReportFailure(folder.string() + ": " + error.message());
        return {};
    }
    // The signs are tested first, since a negative size would become huge as size_t.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) {
        ReportFailure("the frame has no pixels");
        return {};
    }

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    const std::filesystem::path path = ChoosePhotoPath(folder, ms);

    // Alpha is every fourth byte from index 3. The caller's buffer is changed in place.
    for (size_t i = 3; i < size_t(width) * size_t(height) * 4; i += 4) pixels[i] = 255;
    std::string png;
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 4, pixels.data(), width * 4)) {
        ReportFailure("PNG encoding failed");
        return {};
    }
    std::string reason;
    if (!WriteSaveFile(path.string(), png, SAVE_FILE_OPTIONS{}, &reason)) {
        ReportFailure(reason);
        return {};
    }
    gPhotoMessage = L"Photo saved to screenshots";
    gPhotoMessageUntil = std::chrono::steady_clock::now() + kSavedMessageTime;
    return path;
}

void SavePhoto(RendererFacade& renderer) {
    if (!gPhotoModeActive || !gPhotoSaveRequested) return;
    // Cleared before the work, so a failed save is not repeated in the next frame and the overlay,
    // which stays away while a request is pending, can show the message.
    gPhotoSaveRequested = false;
    try {
        std::vector<uint8_t> pixels;
        ReadFramePixels(renderer, pixels);
        int32_t width = 0, height = 0;
        GetRenderFrameSize(renderer, width, height);
        SavePhotoPixels(pixels, width, height);
    } catch (const std::exception& error) {
        ReportFailure(error.what());
    }
}
