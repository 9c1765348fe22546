#pragma once
// Paths: where the game keeps what it writes (preferences, analytics, screenshots).
//
// The data directory is, in order of precedence:
//   1. the programmatic override (the app's --data-dir option);
//   2. the environment variable PLATFORMER_DATA_DIR;
//   3. $XDG_DATA_HOME/<game folder> when XDG_DATA_HOME is an absolute path;
//   4. ~/.local/share/<game folder> (the home folder from HOME, else the password database);
//   5. with no home folder at all: a private folder made for this process alone
//      (mkdtemp, mode 0700) with a warning, so nothing persists; never a fixed shared path.
// It is resolved on every call (tests change the environment) and created on demand.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Paths {
public:
    // The folder of the game's own under the user's data directory.
    static constexpr std::string_view kGameFolder = "platformer";

    // Sets the override; an empty path clears it.
    static void SetDataDirOverride(std::filesystem::path dir);
    static const std::filesystem::path& dataDirOverride();

    // The data directory as configured, without touching the file system.
    static std::filesystem::path ResolveDataDir();
    // The data directory, created if missing. On failure logs an error and still returns
    // the path (writes into it will fail and report).
    static std::filesystem::path DataDir();
    // A file inside the data directory (the directory is created).
    static std::filesystem::path DataFile(std::string_view name);

    // Opens `path` for writing (created with mode 0644 if missing; appended to or truncated)
    // without following a symlink in its place and without blocking on a pipe: anything but
    // a regular file there is refused. Returns the descriptor, or -1 with `error` set.
    static int OpenForWriting(const std::filesystem::path& path, bool append, std::string& error);
};

}  // namespace engine
