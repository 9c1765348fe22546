#pragma once
// Asset paths. Asset files (scenes, prefabs, controllers, clips, sounds) are named relative to
// the assets folder: the PLATFORMER_ASSETS environment variable, else SetRoot, else the
// project's own assets folder.
//
// Paths that code or the command line gives (Resolve) may name any file. Paths written inside
// data files (a prefab in a scene, a controller or a sound in a component's field, a clip in a
// controller) come from untrusted files and resolve through ResolveConfined: only to files
// inside the assets folder, the data folder (where the game writes its own files) or a folder
// the caller vouches for (the folder of the top-level file the load started from).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Assets {
public:
    // Files larger than this are not read (no asset comes near it).
    static constexpr size_t kMaxFileBytes = 64u << 20;

    static std::string Root();
    static void SetRoot(std::string root);
    // Resolves `path`: absolute paths as they are; then relative to the assets folder; then
    // relative to the folder of `referencingFile` (when given). Returns the first that exists,
    // or nullopt.
    static std::optional<std::string> Resolve(const std::string& path, const std::string& referencingFile = {});
    // The data folder, as the platform layer reports it (empty: none).
    static void SetDataFolderSource(std::function<std::string()> source);
    static std::string DataFolder();
    // Resolves a path named inside a data file: relative to the assets folder, then relative to
    // the folder of `referencingFile`; the file found must lie inside the assets folder, the
    // data folder or one of `allowedRoots` (symbolic links followed). Paths that lead anywhere
    // else (absolute ones included) are refused. On failure returns nullopt with `error` set to
    // a message that quotes the path, never the content of what it named.
    static std::optional<std::string> ResolveConfined(const std::string& path, const std::string& referencingFile,
                                                      const std::vector<std::string>& allowedRoots, std::string& error);
    // Whether `file` lies inside `folder` (both resolved through symbolic links).
    static bool IsInside(const std::string& file, const std::string& folder);
    // Reads a whole file; nullopt when it cannot be read or is larger than kMaxFileBytes (then
    // `error`, when given, says which).
    static std::optional<std::string> ReadText(const std::string& resolvedPath, std::string* error = nullptr);
};

}  // namespace engine
