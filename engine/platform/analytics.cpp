/*
 * Routes the game's events to one replaceable sink, by default one that turns each event into a
 * line of JSON, logs it and appends it to a file. The static Analytics calls go through sink(),
 * which creates the default on first use, and the sink's event methods share Dump and Append. A
 * failure to open or write the file is logged and not passed back to the caller.
 */
#include "engine/platform/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/paths.h"

namespace engine {
namespace {
// A function-local static is built on first call, so events sent during static initialization find
// it ready.
std::unique_ptr<AnalyticsSink>& Slot() {
    static std::unique_ptr<AnalyticsSink> s;
    return s;
}

// Event texts come from game data; invalid UTF-8 is replaced rather than refused, so that an
// event is never lost.
std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

const char* ProgressionStatusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Started: return "Started";
        case ProgressionStatus::Completed: return "Completed";
        case ProgressionStatus::Failed: return "Failed";
    }
    // Reached only by a value cast from outside the enum.
    return "Unknown";
}

std::filesystem::path JsonLinesAnalyticsSink::FilePath() const {
    return _file.empty() ? Paths::DataFile(kFileName) : _file;
}

void JsonLinesAnalyticsSink::Append(const std::string& line) {
    // Resolved anew for each event, so a changed data directory takes effect at the next one.
    std::filesystem::path file = FilePath();
    std::string error;
    int fd = Paths::OpenForWriting(file, true, error);
    if (fd < 0) {
        Log::Error("Analytics: cannot open ", file.string(), ": ", error);
        return;
    }
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        // write may accept fewer bytes than asked, so the loop goes on from `done`; an interrupted
        // call is repeated.
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            Log::Error("Analytics: cannot write ", file.string(), ": ", std::strerror(errno));
            // Leaves the loop rather than the function, so the descriptor is still closed.
            break;
        }
        done += static_cast<size_t>(w);
    }
    ::close(fd);
}

void JsonLinesAnalyticsSink::CustomEvent(std::string_view name) {
    nlohmann::json j = {{"type", "custom"}, {"name", std::string(name)}};
    std::string line = Dump(j);
    Log::Info("Analytics: ", line);
    Append(line);
}

void JsonLinesAnalyticsSink::ProgressionEvent(ProgressionStatus status, std::string_view first,
                                              std::string_view second) {
    nlohmann::json j = {{"type", "progression"},
                        {"status", ProgressionStatusName(status)},
                        {"statusCode", static_cast<int>(status)},
                        {"first", std::string(first)},
                        {"second", std::string(second)}};
    std::string line = Dump(j);
    Log::Info("Analytics: ", line);
    Append(line);
}

AnalyticsSink& Analytics::sink() {
    auto& s = Slot();
    if (!s) s = std::make_unique<JsonLinesAnalyticsSink>();
    return *s;
}

void Analytics::SetSink(std::unique_ptr<AnalyticsSink> sink) { Slot() = std::move(sink); }

std::unique_ptr<AnalyticsSink> Analytics::ExchangeSink(std::unique_ptr<AnalyticsSink> sink) {
    // Takes the slot directly, not through sink(), which would create a default just to hand it
    // back.
    std::unique_ptr<AnalyticsSink> old = std::move(Slot());
    Slot() = std::move(sink);
    return old;
}

void Analytics::CustomEvent(std::string_view name) { sink().CustomEvent(name); }

void Analytics::ProgressionEvent(ProgressionStatus status, std::string_view first, std::string_view second) {
    sink().ProgressionEvent(status, first, second);
}

}  // namespace engine
