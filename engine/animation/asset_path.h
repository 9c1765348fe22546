#pragma once
// Where animation assets are found: paths are relative to the engine's assets folder
// (Assets::Root).
#include <string>
#include <string_view>

namespace engine {

// Absolute paths are returned unchanged.
std::string ResolveAnimationAsset(std::string_view path);
// The folder part of a path ("a/b/c.json" -> "a/b"), empty for a bare file name.
std::string DirectoryOf(std::string_view path);
// Joins a path relative to `dir` (absolute `rel` unchanged), collapsing "./" and "x/../".
std::string JoinPath(std::string_view dir, std::string_view rel);

}  // namespace engine
