#include "engine/platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir && *result->pw_dir)
        return result->pw_dir;
    return {};
}
// Without any home folder: a folder of this process's own, made once. A fixed folder under
// /tmp could be made first by another local user, who would then read and plant the game's files.
fs::path PrivateFallback() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "platformer-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            Log::Error("Paths: no home folder and cannot make a private data folder: ", std::strerror(errno));
            return fs::path();
        }
        Log::Warning("Paths: no home folder; keeping data in ", tmpl, " for this run only");
        return fs::path(tmpl);
    }();
    return dir;
}

// Paths named in data may lead into the data folder as well as the assets folder.
const bool g_dataFolderForAssets = [] {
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
    if (home.empty()) return PrivateFallback();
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

int Paths::OpenForWriting(const fs::path& path, bool append, std::string& error) {
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        // ENXIO: a pipe that nobody reads (opened without blocking).
        error = errno == ELOOP   ? "a symbolic link is in its place; refusing to follow it"
                : errno == ENXIO ? "not a regular file"
                                 : std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return -1;
    }
    if (!append && ::ftruncate(fd, 0) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace engine
