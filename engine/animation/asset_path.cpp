/*
 * Works on path text alone: the disk is not consulted, so a missing file's path splits and joins
 * like that of an existing one.
 */
#include "engine/animation/asset_path.h"

#include <filesystem>

namespace engine {

std::string DirectoryOf(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view dir, std::string_view rel) {
    if (!rel.empty() && rel.front() == '/') return std::filesystem::path(rel).lexically_normal().string();
    // With no folder, `rel` stays relative to the working directory.
    if (dir.empty()) return std::filesystem::path(rel).lexically_normal().string();
    return (std::filesystem::path(dir) / std::filesystem::path(rel)).lexically_normal().string();
}

}  // namespace engine
