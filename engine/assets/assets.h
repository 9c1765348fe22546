#pragma once
// Asset paths. Asset files (scenes, prefabs, controllers, clips, sounds) are named relative to
// the assets folder: the PLATFORMER_ASSETS environment variable, else SetRoot, else the
// project's own assets folder.
#include <optional>
#include <string>

namespace engine {

class Assets {
public:
    static std::string Root();
    static void SetRoot(std::string root);
    // Resolves `path`: absolute paths as they are; then relative to the assets folder; then
    // relative to the folder of `referencingFile` (when given). Returns the first that exists,
    // or nullopt.
    static std::optional<std::string> Resolve(const std::string& path, const std::string& referencingFile = {});
    // Reads a whole file; nullopt when it cannot be read.
    static std::optional<std::string> ReadText(const std::string& resolvedPath);
};

}  // namespace engine
