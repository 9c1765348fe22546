#pragma once
// Shared set-up of the fuzz targets: quiet logs, a private data folder, a headless world.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "engine/core/camera.h"

namespace fuzz {

// Called once per process. Logs are counted but not printed (a fuzzer runs millions of inputs).
inline const std::string& Setup() {
    static const std::string dataDir = [] {
        engine::Log::SetStderr(false);
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "platformer-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        engine::Paths::SetDataDirOverride(tmpl);
        return tmpl;
    }();
    // The folder goes when the process ends normally (libFuzzer ends with exit() after
    // -max_total_time or -runs, and on a finding).
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dataDir, ec);
        });
        return true;
    }();
    (void)cleanup;
    return dataDir;
}

inline void ResetWorld() {
    engine::Screen::SetSize(640, 360);
    engine::Time::Reset();
    engine::Input::Reset();
}

inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// An empty data folder whose prefs.json holds the input, read afresh by the preferences.
inline void FreshPrefs(const uint8_t* data, size_t size) {
    const std::string& dir = Setup();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/prefs.json", std::ios::binary | std::ios::trunc) << Text(data, size);
    engine::Prefs::ResetForTests();
}

}  // namespace fuzz
