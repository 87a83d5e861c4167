/*
 * Runs the content writers one after another into a single data folder, where some later steps
 * build on what earlier ones left on disk.
 */
#include "content_generator.h"
#include "scene_levels_content.h"

namespace content {

int GenerateContent(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root);
    Output out(root);
    GenerateCars(out);
    WriteCustomCarFixtures(out);
    GenerateLevels(out);
    WriteParticleFixtureLevels(out);
    WriteSceneLevels(out);
    // Draws from the level folders on disk, so the three level writers must come first.
    GenerateLevelPreviews(out, true);
    GenerateModels(out);
    GenerateGraphics(out);
    GenerateSkies(out);
    GenerateSounds(out);
    GenerateMusic(out);
    GenerateEditorTheme(out);
    GenerateEditorObjects(out);
    // Last: the partial installations link what was written above.
    WritePartialInstallFixtures(out);
    // Keeps its own file count, hence the sum below.
    Output customOnly(root / kCustomOnlyFolder);
    WriteCustomOnlyCar(customOnly);
    WriteCustomOnlyTrack(customOnly);
    return out.FilesWritten() + customOnly.FilesWritten();
}

} // namespace content
