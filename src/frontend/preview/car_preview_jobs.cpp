// The preview's two jobs: the mesh of the watched car and the image of its
// skin, requested once the selection has rested, polled every drawn frame
// without waiting, and taken only while they still match the selection.
#include <chrono>
#include <exception>
#include <utility>

#include "frontend/frontend_services.h"
#include "frontend/preview/car_preview.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "render/renderer.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

// Both updates go through the same steps: time how long the selection has rested, collect a
// finished future, then start a job if one is needed and none is pending. They meet in
// textureSkin, which a new mesh sets to -1 so that the skin update loads again. std::async copies
// its arguments, so a job keeps its own car record and paths whatever the caller does next.
std::future<PreviewMesh> StartAsyncMesh(const CAR_INFO& info, const std::array<std::string, CAR_MODEL_SLOTS>& paths) {
    return std::async(std::launch::async, BuildPreviewMesh, info, paths);
}

std::future<KsPreviewPixels> StartAsyncPixels(const std::string& path) {
    return std::async(std::launch::async, LoadPreviewSkinPixels, path);
}

template <typename T>
bool IsReady(const std::future<T>& future) {
    // The valid() test must come first, as waiting on an empty future is undefined. get() empties
    // the future, so each result is collected once.
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool ValidCar(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount; }

} // namespace

const CAR_PREVIEW_JOBS kAsyncCarPreviewJobs = {StartAsyncMesh, StartAsyncPixels};
CAR_PREVIEW_JOBS gCarPreviewJobs = kAsyncCarPreviewJobs;

// A car out of range yields all paths empty.
std::array<std::string, CAR_MODEL_SLOTS> GetPreviewModelPaths(int32_t car) {
    std::array<std::string, CAR_MODEL_SLOTS> paths;
    if (!ValidCar(car)) return paths;
    for (int i = 0; i < CAR_MODEL_SLOTS; ++i) {
        const std::string stored = NormalizeDataPath(gCarInfo[car].modelFile[i]);
        if (!stored.empty()) paths[size_t(i)] = ResolveDataPath(stored.c_str());
    }
    return paths;
}

void UpdatePreviewMesh(int32_t car) {
    CarPreviewState& p = gCarPreview;
    if (car == p.meshWatchedCar) {
        p.meshStableTime += gFrameDt;
    } else {
        p.meshWatchedCar = car;
        p.yaw = PREVIEW_START_YAW;
        p.pitch = PREVIEW_START_PITCH;
        p.dragging = 0;
        p.meshStableTime = gFrameDt;
    }

    if (IsReady(p.meshFuture)) {
        try {
            PreviewMesh mesh = p.meshFuture.get();
            // A result for a car no longer watched is dropped, but get() has already freed the
            // slot, so the job for the new car can start in this same call.
            if (p.meshJobCar == p.meshWatchedCar) {
                p.mesh = std::move(mesh.faces);
                p.centre = mesh.centre;
                p.radius = mesh.radius;
                p.meshCar = p.meshJobCar;
                p.textureSkin = -1;
            }
        } catch (const std::exception& error) {
            ReportContentError("Car preview model", error.what());
            // Recording the failed car as shown stops the build from being retried every frame;
            // the empty mesh marks the failure.
            if (p.meshJobCar == p.meshWatchedCar) {
                p.mesh.clear();
                p.meshCar = p.meshJobCar;
            }
        }
    }

    // At 0.02 s a frame a new selection starts its job on the eighth frame, at 0.16 s.
    if (car == p.meshCar || p.meshFuture.valid() || p.meshStableTime < PREVIEW_MESH_REST_SECONDS) return;
    p.meshJobCar = car;
    if (!ValidCar(car)) {
        // No car to build: shown as a preview that is not available.
        p.mesh.clear();
        p.meshCar = car;
        return;
    }
    p.meshFuture = gCarPreviewJobs.StartMeshJob(gCarInfo[car], GetPreviewModelPaths(car));
}

void UpdatePreviewSkinTexture(int32_t car, int32_t skin) {
    CarPreviewState& p = gCarPreview;
    if (car == p.textureWatchedCar && skin == p.textureWatchedSkin) {
        p.textureStableTime += gFrameDt;
    } else {
        p.textureWatchedCar = car;
        p.textureWatchedSkin = skin;
        p.textureStableTime = gFrameDt;
    }

    if (IsReady(p.pixelsFuture)) {
        const bool current = p.textureJobCar == car && p.textureJobSkin == skin;
        try {
            KsPreviewPixels pixels = p.pixelsFuture.get();
            if (current) {
                // The old texture is released only after its replacement exists, so the preview
                // keeps a skin to draw until then.
                TextureHandle* texture = CreateTextureHandle(pixels.width, pixels.height, pixels.pixels.data(), false, false);
                ReleaseTextureHandle(p.skinTexture);
                p.skinTexture = texture;
                p.textureSkin = skin;
            }
        } catch (const std::exception& error) {
            ReportContentError("Car preview texture", error.what());
            // As with the mesh, a failed skin counts as loaded, here with no texture, so it is not
            // requested again until the selection or the mesh changes.
            if (current) {
                ReleaseTextureHandle(p.skinTexture);
                p.skinTexture = nullptr;
                p.textureSkin = skin;
            }
        }
    }

    // After a skin change textureSkin still names the old skin, which is what lets this test
    // through to a new request.
    if (skin == p.textureSkin || p.pixelsFuture.valid() || p.textureStableTime < PREVIEW_SKIN_REST_SECONDS) return;
    const char* stored = GetCarSkinImagePath(car, skin);
    p.textureJobCar = car;
    p.textureJobSkin = skin;
    p.pixelsFuture = gCarPreviewJobs.StartPixelsJob(ResolveDataPath(stored));
}
