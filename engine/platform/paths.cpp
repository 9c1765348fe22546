/*
 * Works out the directory for the game's own files from an override, the environment or the user's
 * home. ResolveDataDir makes the choice, DataDir adds creation of the folder, and DataFile joins a
 * name to that. Static initialisation also registers the resolver with Assets.
 */
#include "engine/platform/paths.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>

#include "engine/assets/assets.h"
#include "engine/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
fs::path& Override() {
    static fs::path p;
    return p;
}

// A variable that is set but empty counts as unset, so the search moves on to the next source.
const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

fs::path HomeDir() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    // No HOME (a service, a stripped environment): ask the password database.
    struct passwd pw, *result = nullptr;
    char buf[4096];
    // A user without an entry gives return code 0 with a null result, so both are tested. pw_dir
    // points into buf; the returned path copies the text before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    return {};
}
// Paths named in data may lead into the data folder as well as the assets folder.
const bool g_dataFolderForAssets = [] {
    // The callback uses ResolveDataDir rather than DataDir, so asking it for the folder never
    // creates one.
    Assets::SetDataFolderSource([] { return Paths::ResolveDataDir().string(); });
    return true;
}();
}  // namespace

void Paths::SetDataDirOverride(fs::path dir) { Override() = std::move(dir); }
const fs::path& Paths::dataDirOverride() { return Override(); }

fs::path Paths::ResolveDataDir() {
    if (!Override().empty()) return Override();
    if (const char* env = NonEmptyEnv("PLATFORMER_DATA_DIR")) return env;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / kGameFolder;
    fs::path home = HomeDir();
    if (home.empty()) return fs::temp_directory_path() / kGameFolder;
    return home / ".local" / "share" / kGameFolder;
}

fs::path Paths::DataDir() {
    fs::path dir = ResolveDataDir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        // A second error code keeps the reason from create_directories in ec for the message;
        // reusing ec would overwrite it.
        std::error_code ec2;
        if (ec || !fs::is_directory(dir, ec2))
            Log::Error("Paths: cannot create the data directory ", dir.string(), ": ",
                       ec ? ec.message() : "not a directory");
    }
    return dir;
}

fs::path Paths::DataFile(std::string_view name) { return DataDir() / fs::path(name); }

}  // namespace engine
