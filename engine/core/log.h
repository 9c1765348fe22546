#pragma once
// Log: levelled diagnostics with pluggable sinks. The default sink writes to stderr; tests
// install a capturing sink that fails the test on an unexpected error.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* LogLevelName(LogLevel level);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    // Adds a sink; returns a handle for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int handle);
    // Whether the built-in stderr sink is active (on by default).
    static void SetStderr(bool on);
    static bool StderrEnabled();
    // Messages below this level are dropped (default Info).
    static void SetMinLevel(LogLevel level);
    static LogLevel MinLevel();
    // Counts of messages written at each level since start or the last ResetCounts.
    static int Count(LogLevel level);
    static void ResetCounts();

    static void Write(LogLevel level, std::string_view text);

    template <class... A> static void Debug(const A&... a) { Emit(LogLevel::Debug, a...); }
    template <class... A> static void Info(const A&... a) { Emit(LogLevel::Info, a...); }
    template <class... A> static void Warning(const A&... a) { Emit(LogLevel::Warning, a...); }
    template <class... A> static void Error(const A&... a) { Emit(LogLevel::Error, a...); }

private:
    template <class... A> static void Emit(LogLevel level, const A&... a) {
        if (level < MinLevel()) return;
        std::ostringstream os;
        (os << ... << a);
        Write(level, os.str());
    }
};

// Text from outside (a path, a key, an address) made safe for one log line: between `quote`
// characters, with control characters, the quote and backslashes (and, with `asciiOnly`,
// every byte outside printable ASCII) written as \xNN, and cut after `maxLength` bytes with
// "..." (the caller may say more about the length).
std::string QuoteForLog(std::string_view text, char quote, size_t maxLength, bool asciiOnly = false);

}  // namespace engine
