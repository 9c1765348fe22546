#pragma once
// Analytics: the game's events (custom events with a name; progression events with a status
// and two texts) go to one process-wide sink. The default sink appends one JSON line per event
// to <data directory>/analytics.jsonl and logs it:
//   {"type":"custom","name":"checkpointstart1"}
//   {"type":"progression","status":"Started","statusCode":0,"first":"checkpointstart","second":"1"}
// Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Numbered as the game's analytics service numbers them.
enum class ProgressionStatus { Started = 0, Completed = 1, Failed = 2 };

const char* ProgressionStatusName(ProgressionStatus status);

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void CustomEvent(std::string_view name) = 0;
    virtual void ProgressionEvent(ProgressionStatus status, std::string_view first, std::string_view second) = 0;
};

// Appends JSON lines to a file (opened, appended and closed per event, so nothing is lost when
// the process ends abruptly). The file is the data directory's analytics.jsonl as configured
// at the time of each event unless a path is given.
class JsonLinesAnalyticsSink : public AnalyticsSink {
public:
    static constexpr std::string_view kFileName = "analytics.jsonl";
    explicit JsonLinesAnalyticsSink(std::filesystem::path file = {}) : _file(std::move(file)) {}
    void CustomEvent(std::string_view name) override;
    void ProgressionEvent(ProgressionStatus status, std::string_view first, std::string_view second) override;
    std::filesystem::path FilePath() const;

private:
    void Append(const std::string& line);
    std::filesystem::path _file;
};

class Analytics {
public:
    static void CustomEvent(std::string_view name);
    static void ProgressionEvent(ProgressionStatus status, std::string_view first, std::string_view second);
    // Replaces the sink; null restores the default file sink.
    static void SetSink(std::unique_ptr<AnalyticsSink> sink);
    // Replaces the sink and hands back the one in use (null while the default was never made),
    // so a caller can put it back later.
    static std::unique_ptr<AnalyticsSink> ExchangeSink(std::unique_ptr<AnalyticsSink> sink);
    static AnalyticsSink& sink();
};

}  // namespace engine
