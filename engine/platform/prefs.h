#pragma once
// Prefs: the persistent key-value store of the game (progress, settings, coins).
//
// Keys hold an int, a float or a string. Everything lives in one JSON object in
// <data directory>/prefs.json, loaded on first use and written through on every change:
// the new content goes to a temporary file in the same folder, which is flushed to disk and
// renamed over the old file, and the folder itself is flushed, so the file on disk is always
// either the old or the new content, never a truncated mix, even if the process dies.
// A file that cannot be read as preferences is renamed aside ("prefs.json.corrupt-...")
// with a warning and the defaults are used.
//
// Main thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Writes `data` to `file` so that the file is always either the old or the new content: a
// temporary file in the same folder, flushed and renamed over it, then the folder flushed.
// Returns false with the failed step and its reason in `error`.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& data, std::string& error);

class Prefs {
public:
    static constexpr std::string_view kFileName = "prefs.json";

    // A value of another type under the key reads as the default.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetInt(std::string_view key, int value);
    // A value that is not finite cannot be stored (JSON has no such numbers): logs an
    // error and keeps the old value.
    static void SetFloat(std::string_view key, float value);
    // Keys and strings must be valid UTF-8 (JSON text); otherwise logs an error and keeps the
    // old value.
    static void SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Every change is already on disk; kept for callers that want to say so explicitly.
    static void Save();

    // Drops the in-memory state and reads the file again (from the data directory as it is
    // configured now).
    static void Reload();
    // Forgets everything in memory; the next access loads from the data directory as it is
    // configured then. For tests.
    static void ResetForTests();
    // The file in use (resolves the data directory if nothing is loaded yet).
    static std::filesystem::path FilePath();
    // Whether the last write reached the disk.
    static bool lastWriteSucceeded();

    // Called with the file's whole new content after every write that reached the data folder,
    // for a platform whose data folder does not outlive the process (a web page keeps a copy in
    // the browser's storage and puts it back into the folder before the first load). Empty: none.
    using WriteMirror = std::function<void(const std::string& content)>;
    static void SetWriteMirror(WriteMirror mirror);
};

}  // namespace engine
