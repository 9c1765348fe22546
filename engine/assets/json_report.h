#pragma once
// Reading untrusted JSON files and wording their errors. Every reader of JSON data (scenes and
// prefabs, animation controllers and clips, the runner's input scripts) parses through Parse
// and words its errors with Message, so a bad file reads the same whatever read it:
//
//   file: place: key: problem        e.g. "scenes/a.json: Player: CharacterMotor.Walk.Speed: ..."
//
// Parts that do not apply are left out. Syntax errors give the line and column and never
// quote the file's content (a path that named the wrong file must not echo what it read).
#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::jsonfile {

using json = nlohmann::json;

// Nesting deeper than this is refused while parsing (copies and walks of a JSON value recurse).
constexpr size_t kMaxDepth = 1024;

// One step from a value to a member: an object key or an array index.
struct PathStep {
    std::string key;
    size_t index = 0;
    bool isIndex = false;
};
using Path = std::vector<PathStep>;

// A file that is not valid JSON, or holds a value no reader could take (a number too large
// for a double, nesting too deep).
struct ParseFailure : std::runtime_error {
    ParseFailure(const std::string& message, Path p, std::string prob)
        : std::runtime_error(message), path(std::move(p)), problem(std::move(prob)) {}
    Path path;            // to the offending value; empty for syntax errors
    std::string problem;  // the problem alone, without file or place
};

// Parses `text` (named `file` in messages). Throws ParseFailure; when `partial` is given it
// receives what was read before the failure, so a reader can name the place in its own terms.
json Parse(std::string_view text, const std::string& file, json* partial = nullptr);

// "a.b[2].c" (empty for the root).
std::string FormatPath(const Path& path);
// Joins the non-empty parts with ": " (on one line: see OneLine).
std::string Message(std::string_view file, std::string_view place, std::string_view key, std::string_view problem);
// The message with control characters escaped (\x0a), so that keys and names read from a file
// can never break it into several lines or forge a line of the log.
std::string OneLine(std::string message);
// "a boolean", "an array of 2", "an object", ...: what a value is, for "expected X, got Y".
std::string Describe(const json& j);
// "(valid: a, b, c)".
std::string ValidList(const std::vector<std::string>& names);
std::string ValidList(std::initializer_list<std::string_view> names);

}  // namespace engine::jsonfile
