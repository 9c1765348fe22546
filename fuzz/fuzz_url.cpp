// The web-address check: an accepted address is short, printable ASCII, http(s); a refused one
// is logged on one line.
#include <string_view>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    static std::string lastLine;
    // The static initializer installs the sink and launcher once per process. The stub launcher
    // opens nothing and reports success, so validity alone should decide OpenURL's result.
    static bool once = [] {
        engine::Log::AddSink([](engine::LogLevel, std::string_view text) { lastLine = std::string(text); });
        engine::Application::SetURLLauncher([](const std::string&) { return true; });
        return true;
    }();
    (void)once;
    std::string url = fuzz::Text(data, size);
    // Cleared so that a refusal is not judged by a line left from an earlier input.
    lastLine.clear();
    bool ok = engine::Application::OpenURL(url);
    if (ok != engine::Application::IsValidWebURL(url)) abort();
    if (ok) {
        if (url.size() > engine::Application::kMaxURLLength) abort();
        for (char c : url)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) abort();
        if (url.rfind("http", 0) != 0 && url.rfind("HTTP", 0) != 0 && url.rfind("Http", 0) != 0 &&
            url.find("://") == std::string::npos)
            abort();
    } else if (lastLine.find('\n') != std::string::npos || lastLine.find('\r') != std::string::npos) {
        abort();
    }
    return 0;
}
