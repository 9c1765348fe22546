#include "engine/assets/assets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

namespace {
std::string& RootOverride() {
    static std::string r;
    return r;
}
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
}  // namespace

std::string Assets::Root() {
    if (const char* env = std::getenv("PLATFORMER_ASSETS"); env && *env) return env;
    if (!RootOverride().empty()) return RootOverride();
    return PLATFORMER_ASSET_DIR;
}

void Assets::SetRoot(std::string root) { RootOverride() = std::move(root); }

std::optional<std::string> Assets::Resolve(const std::string& path, const std::string& referencingFile) {
    if (path.empty()) return std::nullopt;
    fs::path p(path);
    if (p.is_absolute()) return IsFile(p) ? std::optional<std::string>(path) : std::nullopt;
    fs::path inRoot = fs::path(Root()) / p;
    if (IsFile(inRoot)) return inRoot.lexically_normal().string();
    if (!referencingFile.empty()) {
        fs::path near = fs::path(referencingFile).parent_path() / p;
        if (IsFile(near)) return near.lexically_normal().string();
    }
    if (IsFile(p)) return p.lexically_normal().string();
    return std::nullopt;
}

std::optional<std::string> Assets::ReadText(const std::string& resolvedPath) {
    std::ifstream in(resolvedPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace engine
