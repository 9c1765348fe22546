/*
 * Keeps a map of typed values in memory and writes it through to one JSON file. Reads and changes
 * go through EnsureLoaded, which on first use fixes the file's path, clears leftovers of dead
 * writers, parses the text and sets an unusable file aside. A setter checks its input, then Store
 * changes the shared State and Write serialises the whole map through WriteFileAtomically, which
 * also stands open to callers outside. Getters look values up by type through Find. The one State
 * behind S() has no lock, so calls must come from a single thread.
 */
#include "engine/platform/prefs.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/paths.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using Value = std::variant<int, float, std::string>;

// `file` and `values` count once `loaded` is set; the path then stays as it was at that load, even
// if the data folder setting changes. `std::less<>` lets find() take a string_view without
// building a string.
struct State {
    bool loaded = false;
    bool lastWriteOk = true;
    Prefs::WriteMirror mirror;
    fs::path file;
    std::map<std::string, Value, std::less<>> values;
};

State& S() {
    static State s;
    return s;
}

// The writer that names temporary files and the cleanup that finds them both build on this; they
// must agree.
constexpr std::string_view kTempMarker = ".tmp-";

// Checks the decoded number as well as the byte pattern, since the JSON library's dump() throws on
// text that is not UTF-8. Example: C3 A9 gives length 2 and cp 3, then (3 << 6) | 0x29 = 0xE9,
// which is at least 0x80 and passes; C0 80 decodes to 0, below 0x80, and is refused as overlong.
// An empty string passes.
bool ValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // The string ends inside this sequence; without the test the loop below would read past
        // the end.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string Errno() { return std::strerror(errno); }

// Reads a whole file. Returns false with `err` set on a read error; a missing file reads as
// `missing` = true.
bool ReadFile(const fs::path& path, std::string& out, bool& missing, std::string& err) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return true;
        }
        err = Errno();
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            err = Errno();
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return true;
}

// Carries on after partial writes and interrupted calls. On failure errno still holds the reason,
// which WriteFileAtomically reports.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// A rename is a change to the folder, so it is sure to survive a power loss only once the folder
// is flushed as well.
bool FsyncDir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

// Temporary files of writers that died mid-write ("prefs.json.tmp-<pid>-XXXXXX") are removed;
// those of a live process are left alone.
void RemoveStaleTemps(const fs::path& file) {
    std::string prefix = file.filename().string() + std::string(kTempMarker);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // For "prefs.json.tmp-4242-abc123" strtol stops at the dash and yields 4242. Signal 0
        // sends nothing and just tests for the process; EPERM means that it exists under another
        // user. This process's own number counts as stale, because no write of its own is under
        // way during a load.
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        bool alive = pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (alive) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
    }
}

fs::path AsideName(const fs::path& file);

void MoveAside(const fs::path& file, const std::string& reason) {
    fs::path aside = AsideName(file);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        Log::Error("Prefs: ", file.string(), " is corrupt (", reason, ") and could not be moved aside: ", Errno(),
                   "; using defaults");
        return;
    }
    Log::Warning("Prefs: ", file.string(), " is corrupt (", reason, "); moved it to ", aside.string(),
                 " and using defaults");
}

// Keeps a copy of the file as it was ("prefs.json.corrupt-<time>"), so that nothing the player
// had is lost even when some of it cannot be used. Returns the copy's path, or empty.
fs::path AsideName(const fs::path& file) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path aside = file.string() + ".corrupt-" + stamp;
    std::error_code ec;
    // Two files set aside within the same second would share a name, so -1, -2 and so on is added
    // until one is free. An error from exists() reads as free and ends the loop.
    for (int n = 1; fs::exists(aside, ec); ++n) aside = file.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    return aside;
}

// Writes the text already read instead of reading the file again. O_EXCL refuses to write over an
// existing file. An incomplete copy is deleted and an empty path returned, so that the warnings do
// not mention a copy.
fs::path CopyAside(const fs::path& file, const std::string& text) {
    fs::path aside = AsideName(file);
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(aside.c_str());
        return {};
    }
    return aside;
}

// A key for messages: quoted, control characters escaped, long keys shortened.
std::string QuoteKey(std::string_view key) { return QuoteForLog(key, '"', 80); }

// Parses the file's text into `out`. Returns an empty string, or the reason the file as a whole
// is not a preferences file. Entries that cannot be used (a boolean, an object, a number out of
// range) are left out and described in `dropped`.
std::string Parse(const std::string& text, std::map<std::string, Value, std::less<>>& out,
                  std::vector<std::string>& dropped) {
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return text.empty() ? "empty file" : "not valid JSON";
    if (!doc.is_object()) return "not a JSON object";
    for (auto& [key, v] : doc.items()) {
        if (!ValidUtf8(key)) {
            dropped.push_back("a key that is not valid UTF-8");
            continue;
        }
        if (v.is_number_integer()) {
            // The parser holds non-negative integers as unsigned, hence the two comparisons:
            // 2147483648 is above INT_MAX and dropped, -2147483648 equals INT_MIN and is kept.
            bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                                               : v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
            if (!fits) dropped.push_back(QuoteKey(key) + ": integer out of range");
            else out.emplace(key, static_cast<int>(v.get<int64_t>()));
        } else if (v.is_number_float()) {
            double d = v.get<double>();
            // Tested before the cast, because converting a double beyond float's range is
            // undefined: 1e39 is dropped.
            if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) dropped.push_back(QuoteKey(key) + ": number out of range");
            else out.emplace(key, static_cast<float>(d));
        } else if (v.is_string()) {
            if (!ValidUtf8(v.get_ref<const std::string&>())) dropped.push_back(QuoteKey(key) + ": string is not valid UTF-8");
            else out.emplace(key, v.get<std::string>());
        } else {
            dropped.push_back(QuoteKey(key) + ": " + std::string(v.type_name()) + " is not an int, float or string");
        }
    }
    return {};
}

void EnsureLoaded() {
    State& s = S();
    if (s.loaded) return;
    // Set before the work, so that a failed read is not tried again on each access; the store runs
    // on defaults until Reload.
    s.loaded = true;
    s.values.clear();
    s.file = Paths::DataFile(Prefs::kFileName);
    RemoveStaleTemps(s.file);

    std::string text, err;
    bool missing = false;
    if (!ReadFile(s.file, text, missing, err)) {
        Log::Error("Prefs: cannot read ", s.file.string(), ": ", err, "; using defaults");
        return;
    }
    if (missing) return;
    // Filled apart from the store, so that a file rejected as a whole leaves it empty.
    std::map<std::string, Value, std::less<>> parsed;
    std::vector<std::string> dropped;
    std::string reason = Parse(text, parsed, dropped);
    if (!reason.empty()) {
        MoveAside(s.file, reason);
        return;
    }
    if (!dropped.empty()) {
        // Keep every usable key; the next write leaves the bad entries out, so keep the file as
        // it was beside it.
        fs::path aside = CopyAside(s.file, text);
        for (const std::string& d : dropped)
            Log::Warning("Prefs: ", s.file.string(), ": dropping ", d, aside.empty() ? "" : "; the original is kept as ",
                         aside.string());
    }
    s.values = std::move(parsed);
}

// Widening a float to double is exact, and the library writes it with a decimal point or exponent:
// 2.0f becomes 2.0 and reads back as a float, not an int.
std::string Serialize() {
    Json doc = Json::object();
    for (auto& [key, v] : S().values) {
        if (auto* i = std::get_if<int>(&v)) doc[key] = *i;
        else if (auto* f = std::get_if<float>(&v)) doc[key] = static_cast<double>(*f);
        else doc[key] = std::get<std::string>(v);
    }
    return doc.dump(2) + "\n";
}

// Writes the whole store: temp file in the same folder, write, fsync, rename, fsync folder.
void Write() {
    State& s = S();
    const std::string data = Serialize();
    std::string error;
    s.lastWriteOk = WriteFileAtomically(s.file, data, error);
    if (!s.lastWriteOk) Log::Error("Prefs: cannot write ", s.file.string(), " (", error, ")");
    else if (s.mirror) s.mirror(data);
}

// Variants of different types compare unequal, so setting int 2 over float 2.0 does count as a
// change. The map keeps the new value even when the write fails, and the next change writes it
// along with the rest.
void Store(std::string_view key, Value v) {
    EnsureLoaded();
    auto& values = S().values;
    auto it = values.find(key);
    if (it != values.end()) {
        if (it->second == v) return;  // unchanged: nothing to write
        it->second = std::move(v);
    } else {
        values.emplace(std::string(key), std::move(v));
    }
    Write();
}

// Null for a missing key and for a value of another type alike, which is how the getters reach
// their default. The pointer leads into the map, so callers copy the value before anything changes
// it.
template <class T> const T* Find(std::string_view key) {
    EnsureLoaded();
    auto& values = S().values;
    auto it = values.find(key);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

bool CheckKey(std::string_view key) {
    if (ValidUtf8(key)) return true;
    Log::Error("Prefs: a key that is not valid UTF-8 cannot be stored");
    return false;
}

}  // namespace

bool WriteFileAtomically(const fs::path& file, const std::string& data, std::string& error) {
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";  // a bare file name lies in the current folder
    std::error_code ec;
    fs::create_directories(dir, ec);  // the folder may have been removed meanwhile
    // RemoveStaleTemps reads the process number back from this name. The file lies beside its
    // target because rename() cannot cross file systems.
    std::string tmpl = file.string() + std::string(kTempMarker) + std::to_string(::getpid()) + "-XXXXXX";
    // Reads errno, so the failed step must be the last thing that set it.
    auto fail = [&](const char* step, const std::string& tmp) {
        error = std::string(step) + ": " + Errno();
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return false;
    };
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail("create temporary file", {});
    if (!WriteAll(fd, data)) {
        // close() may overwrite errno, so the reason for the failure is carried across it.
        int e = errno;
        ::close(fd);
        errno = e;
        return fail("write", tmpl);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return fail("flush", tmpl);
    }
    if (::close(fd) != 0) return fail("close", tmpl);
    if (::rename(tmpl.c_str(), file.c_str()) != 0) return fail("rename", tmpl);
    // The new content already stands under the final name and no temporary file is left to delete;
    // false here means that it may not survive a power loss.
    if (!FsyncDir(dir)) return fail("flush folder", {});
    return true;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const int* v = Find<int>(key);
    return v ? *v : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key);
    return v ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
    if (CheckKey(key)) Store(key, value);
}

void Prefs::SetFloat(std::string_view key, float value) {
    if (!CheckKey(key)) return;
    if (!std::isfinite(value)) {
        Log::Error("Prefs: \"", key, "\": ", value, " is not a finite number and cannot be stored");
        return;
    }
    Store(key, value);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    if (!CheckKey(key)) return;
    if (!ValidUtf8(value)) {
        Log::Error("Prefs: \"", key, "\": a string that is not valid UTF-8 cannot be stored");
        return;
    }
    Store(key, std::string(value));
}

bool Prefs::HasKey(std::string_view key) {
    EnsureLoaded();
    return S().values.find(key) != S().values.end();
}

void Prefs::DeleteKey(std::string_view key) {
    EnsureLoaded();
    auto& values = S().values;
    auto it = values.find(key);
    if (it == values.end()) return;
    values.erase(it);
    Write();
}

void Prefs::DeleteAll() {
    EnsureLoaded();
    if (S().values.empty()) return;
    S().values.clear();
    Write();
}

void Prefs::Save() { EnsureLoaded(); }

void Prefs::Reload() {
    S().loaded = false;
    EnsureLoaded();
}

// Unlike Reload, this also drops the mirror and does not load at once.
void Prefs::ResetForTests() {
    State& s = S();
    s.loaded = false;
    s.lastWriteOk = true;
    s.values.clear();
    s.file.clear();
    s.mirror = nullptr;
}

fs::path Prefs::FilePath() {
    if (S().loaded) return S().file;
    return Paths::ResolveDataDir() / kFileName;
}

bool Prefs::lastWriteSucceeded() { return S().lastWriteOk; }

void Prefs::SetWriteMirror(WriteMirror mirror) { S().mirror = std::move(mirror); }

}  // namespace engine
