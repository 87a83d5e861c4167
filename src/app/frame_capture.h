// Frame capture for verification runs: the last rendered frame written as a
// 32-bit top-down BMP, with the check that the frontend world covers the view;
// and the per-frame capture hooks of online test runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FrameLoopContext;
struct RendererFacade;

constexpr const char* kDefaultCaptureFilePath = "build/frontend-vulkan.bmp";
// Where CaptureFrameToBmp writes; every capture site sets it just before.
extern std::string gCaptureFilePath;

// The file: a 54-byte header (40-byte information header, negative height for
// rows top first, 32 bits per pixel, no compression), then the pixels as blue,
// green, red, alpha. `rgba` holds width * height pixels, top row first.
std::vector<uint8_t> EncodeCaptureBmp(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);
// Pixels whose red, green or blue byte is not 0.
size_t CountNonBlackPixels(const std::vector<uint8_t>& rgba);

// Reads the last rendered frame back and writes it to gCaptureFilePath (a
// failed write is skipped). With coverageCheck, fewer than two thirds of the
// pixels lit while no fade runs (fade state 0 or 5) fails with "Frontend world
// did not cover the expected viewport".
void CaptureFrameToBmp(RendererFacade& renderer, bool coverageCheck);

// Frame step 15 of online test runs: battle-notice and bot-debug captures, a
// 1 ms pause, and the end of the run once the online test has passed.
void RunOnlineTestHooks(FrameLoopContext& context);
