#include "content_generator.h"

namespace content {

int GenerateContent(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root);
    Output out(root);
    GenerateCars(out);
    GenerateLevels(out);
    GenerateModels(out);
    GenerateGraphics(out);
    GenerateSounds(out);
    return out.FilesWritten();
}

} // namespace content
