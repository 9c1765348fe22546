#pragma once
// Path helpers for clips named relative to their controller's folder (asset paths themselves
// resolve through Assets::Resolve).
#include <string>
#include <string_view>

namespace engine {

// The folder part of a path ("a/b/c.json" -> "a/b"), empty for a bare file name.
std::string DirectoryOf(std::string_view path);
// Joins a path relative to `dir` (absolute `rel` unchanged), collapsing "./" and "x/../".
std::string JoinPath(std::string_view dir, std::string_view rel);

}  // namespace engine
