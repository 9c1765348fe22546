/*
 * Finds asset files on disk and reads them whole. Relative paths are tried against the asset root
 * and then the folder of the file that mentions them; Resolve also falls back to the working
 * directory, while ResolveConfined accepts only files inside a list of permitted folders. The root
 * override and the data folder source are process-wide state, consulted afresh on each call, so a
 * change affects later lookups only. ReadText does no searching and expects a path that is already
 * resolved.
 */
#include "engine/assets/assets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// A function-local static is built on first use, so it can be set even while other globals are
// still being initialised.
std::function<std::string()>& DataSource() {
    static std::function<std::string()> f;
    return f;
}
std::string& RootOverride() {
    static std::string r;
    return r;
}
bool IsFile(const fs::path& p) {
    // The error_code overload reports failure as false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    // Symbolic links and ".." are resolved for the part of the path that exists, and the rest may
    // be missing. An empty result signals failure, which IsInside answers with false.
    fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::path() : c;
}
// A path for messages: control characters escaped, long paths shortened.
std::string Quote(const std::string& path) { return QuoteForLog(path, '\'', 200); }
}  // namespace

std::string Assets::Root() {
    // The environment outranks SetRoot, and an empty variable counts as unset.
    if (const char* env = std::getenv("PLATFORMER_ASSETS"); env && *env) return env;
    if (!RootOverride().empty()) return RootOverride();
    return PLATFORMER_ASSET_DIR;
}

void Assets::SetRoot(std::string root) { RootOverride() = std::move(root); }

void Assets::SetDataFolderSource(std::function<std::string()> source) { DataSource() = std::move(source); }
std::string Assets::DataFolder() {
    // Once a source is set, its answer is final, even an empty one; the environment is not
    // consulted.
    if (DataSource()) return DataSource()();
    const char* env = std::getenv("PLATFORMER_DATA_DIR");  // programs without the platform layer
    return env ? env : "";
}

std::optional<std::string> Assets::Resolve(const std::string& path, const std::string& referencingFile) {
    if (path.empty()) return std::nullopt;
    fs::path p(path);
    if (p.is_absolute()) return IsFile(p) ? std::optional<std::string>(path) : std::nullopt;
    fs::path inRoot = fs::path(Root()) / p;
    // The first hit wins, so a file in the root hides one of the same relative name beside the
    // referencing file.
    if (IsFile(inRoot)) return inRoot.lexically_normal().string();
    if (!referencingFile.empty()) {
        fs::path near = fs::path(referencingFile).parent_path() / p;
        if (IsFile(near)) return near.lexically_normal().string();
    }
    if (IsFile(p)) return p.lexically_normal().string();
    return std::nullopt;
}

bool Assets::IsInside(const std::string& file, const std::string& folder) {
    fs::path f = Canonical(file), d = Canonical(folder);
    if (f.empty() || d.empty()) return false;
    auto fi = f.begin(), di = d.begin();
    // Compared component by component, so "/assets2/a" is not inside "/assets", as a plain string
    // prefix would have it. The folder itself counts as inside.
    for (; di != d.end(); ++di, ++fi) {
        if (di->empty()) continue;  // a trailing separator
        if (fi == f.end() || *fi != *di) return false;
    }
    return true;
}

std::optional<std::string> Assets::ResolveConfined(const std::string& path, const std::string& referencingFile,
                                                   const std::vector<std::string>& allowedRoots, std::string& error) {
    if (path.empty()) {
        error = "an empty path";
        return std::nullopt;
    }
    // File calls stop at a null character, so the file opened would differ from the path that was
    // checked.
    if (path.find('\0') != std::string::npos) {
        error = "path " + Quote(path) + " is not a file name";
        return std::nullopt;
    }
    std::vector<std::string> roots{Root(), DataFolder()};
    roots.insert(roots.end(), allowedRoots.begin(), allowedRoots.end());
    auto allowed = [&](const fs::path& file) {
        for (const std::string& r : roots)
            if (!r.empty() && IsInside(file.string(), r)) return true;
        return false;
    };
    std::vector<fs::path> candidates;
    if (fs::path(path).is_absolute()) {
        candidates.push_back(path);
    } else {
        candidates.push_back(fs::path(Root()) / path);
        if (!referencingFile.empty()) candidates.push_back(fs::path(referencingFile).parent_path() / path);
    }
    bool escaped = false;
    for (const fs::path& c : candidates) {
        if (!allowed(c)) {
            // A rejected candidate does not end the search; the next may still be accepted.
            escaped = true;
            continue;
        }
        if (IsFile(c)) return c.lexically_normal().string();
    }
    // One rejected candidate is enough for the "outside" message, even if another was permitted
    // but missing.
    error = escaped ? "path " + Quote(path) + " leads outside the assets folder"
                    : "file " + Quote(path) + " does not exist";
    return std::nullopt;
}

std::optional<std::string> Assets::ReadText(const std::string& resolvedPath, std::string* error) {
    // Binary mode keeps line endings as stored.
    std::ifstream in(resolvedPath, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the file";
        return std::nullopt;
    }
    std::error_code ec;
    auto size = fs::file_size(resolvedPath, ec);
    // A file of exactly the limit passes. The shift by 20 turns bytes into MiB: 1048576 becomes 1.
    if (!ec && size > kMaxFileBytes) {
        if (error) *error = "file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace engine
