/*
 * Filters log messages by level, counts them, and passes them to stderr, when that is on, and to
 * the registered callbacks. One process-wide state holds the settings, the counts and the sink
 * list; Write does the work, and the other Log calls set up or read that state. QuoteForLog stands
 * apart: it escapes text before a caller puts it into a message.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextHandle = 1;
    bool toStderr = true;
    LogLevel minLevel = LogLevel::Info;
    int counts[4] = {0, 0, 0, 0};
};
LogState& State() {
    // Built on the first call, so code that logs from a static constructor finds it ready.
    static LogState s;
    return s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

int Log::AddSink(Sink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int h = s.nextHandle++;
    s.sinks.emplace_back(h, std::move(sink));
    return h;
}

void Log::RemoveSink(int handle) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [&](auto& p) { return p.first == handle; });
}

void Log::SetStderr(bool on) { State().toStderr = on; }
bool Log::StderrEnabled() { return State().toStderr; }
void Log::SetMinLevel(LogLevel level) { State().minLevel = level; }
LogLevel Log::MinLevel() { return State().minLevel; }
int Log::Count(LogLevel level) { return State().counts[static_cast<int>(level)]; }
void Log::ResetCounts() {
    for (int& c : State().counts) c = 0;
}

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    if (level < s.minLevel) return;
    std::vector<Sink> sinks;
    {
        // The sinks are copied under the lock and called after it is released: the mutex is not
        // recursive, so a sink that logs or removes itself must not run while it is held.
        std::lock_guard lock(s.mutex);
        s.counts[static_cast<int>(level)]++;
        sinks.reserve(s.sinks.size());
        for (auto& p : s.sinks) sinks.push_back(p.second);
    }
    if (s.toStderr) {
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
    for (auto& sink : sinks) sink(level, text);
}

std::string QuoteForLog(std::string_view text, char quote, size_t maxLength, bool asciiOnly) {
    static const char* hex = "0123456789abcdef";
    std::string q(1, quote);
    // maxLength counts bytes of the input, not of the result, where an escaped byte takes four: a
    // newline (0x0a) becomes \x0a, from hex[0] and hex[10].
    for (size_t i = 0; i < text.size() && i < maxLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || (asciiOnly && c > 0x7f) || c == static_cast<unsigned char>(quote) || c == '\\') {
            q += "\\x";
            q += hex[c >> 4];
            q += hex[c & 15];
        } else {
            q += static_cast<char>(c);
        }
    }
    if (text.size() > maxLength) q += "...";
    return q + quote;
}

}  // namespace engine
