/*
 * Saves an image as PNG and reports a failed folder or write as false.
 */
#include "support/Artifacts.h"

#include <filesystem>
#include <system_error>

namespace quorvello::testing {

bool keepArtifact(const QImage& image, const std::string& name)
{
    const std::filesystem::path file = std::filesystem::path(QUORVELLO_ARTIFACTS_DIR) / (name + ".png");
    std::error_code error;
    // Folders that already exist are no error here.
    std::filesystem::create_directories(file.parent_path(), error);
    return !error && image.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace quorvello::testing
