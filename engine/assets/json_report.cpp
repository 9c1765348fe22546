/*
 * Parses JSON text into a json value and words the errors that readers report. TrackingSax
 * receives the parser's events, passes them on to the library's DOM builder and keeps a stack of
 * the containers now open, so a refused value can be named by its path. Parse runs it and turns
 * what it recorded into a ParseFailure: with a path for values nested too deep or out of range,
 * with line and column for syntax errors. The remaining functions build the message text, and
 * Message sends its result through OneLine.
 */
#include "engine/assets/json_report.h"

#include <optional>

namespace engine::jsonfile {
namespace {

// Builds the document like the library's own DOM parser, and keeps the path to the value being
// read so that a value the library refuses (a number beyond a double) can be named.
class TrackingSax {
public:
    explicit TrackingSax(json& root) : _dom(root, false) {}

    bool null() { return Value(_dom.null()); }
    bool boolean(bool v) { return Value(_dom.boolean(v)); }
    bool number_integer(json::number_integer_t v) { return Value(_dom.number_integer(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Value(_dom.number_unsigned(v)); }
    bool number_float(json::number_float_t v, const std::string& s) { return Value(_dom.number_float(v, s)); }
    bool string(std::string& v) { return Value(_dom.string(v)); }
    bool binary(json::binary_t& v) { return Value(_dom.binary(v)); }

    bool start_object(std::size_t n) { return Open(false) && _dom.start_object(n); }
    // A key event comes only inside an object, so there is a frame to write to. The key stays
    // until the next one arrives, which lets CurrentPath name the member whose value is being
    // read.
    bool key(std::string& k) {
        _frames.back().key = k;
        return _dom.key(k);
    }
    bool end_object() { return Close(_dom.end_object()); }
    bool start_array(std::size_t n) { return Open(true) && _dom.start_array(n); }
    bool end_array() { return Close(_dom.end_array()); }

    // Records the error instead of throwing; returning false stops the parser. The path is taken
    // here, while the frames still describe the failing value.
    bool parse_error(std::size_t byte, const std::string& token, const nlohmann::detail::exception& ex) {
        failure = Failure{byte, token, ex.id, ex.what(), CurrentPath()};
        return false;
    }

    struct Failure {
        size_t byte;
        std::string token;
        int id;
        std::string what;
        Path path;
    };
    std::optional<Failure> failure;
    bool tooDeep = false;
    Path deepPath;

private:
    struct Frame {
        bool isArray;
        // Values finished so far in this container. In an array this is also the index of the
        // element being read.
        size_t count = 0;
        std::string key;
    };

    // Counts a finished value in its container. A scalar at the root has no frame and is not
    // counted.
    bool Value(bool ok) {
        if (!_frames.empty()) _frames.back().count++;
        return ok;
    }
    // With kMaxDepth containers open, one more is refused before the DOM builder sees it. The
    // parser then stops without calling parse_error, so tooDeep is the only sign of the cause.
    bool Open(bool isArray) {
        if (_frames.size() >= kMaxDepth) {
            tooDeep = true;
            deepPath = CurrentPath();
            return false;
        }
        _frames.push_back(Frame{isArray, 0, std::string()});
        return true;
    }
    // Pops first, so that the closed container counts as one value of its parent and not of
    // itself.
    bool Close(bool ok) {
        _frames.pop_back();
        return Value(ok);
    }
    // While the third element is read in {"a": [1, 2, 1e999]}, the frames hold key "a" and count
    // 2, which FormatPath prints as a[2].
    Path CurrentPath() const {
        Path p;
        for (const Frame& f : _frames) {
            if (f.isArray) p.push_back({"", f.count, true});
            else p.push_back({f.key, 0, false});
        }
        return p;
    }

    nlohmann::detail::json_sax_dom_parser<json> _dom;
    std::vector<Frame> _frames;
};

std::string LineColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's wording of a syntax error without its prefix and without the text it read.
std::string SyntaxProblem(const std::string& what) {
    std::string s = what;
    if (size_t p = s.find("column "); p != std::string::npos)
        if (size_t colon = s.find(": ", p); colon != std::string::npos) s = s.substr(colon + 2);
    // The text from "; last read" on quotes the input, so it is cut off.
    if (size_t p = s.find("; last read"); p != std::string::npos) s.erase(p);
    return s.empty() ? "invalid JSON" : s;
}

}  // namespace

// `partial` is filled only for failures that have a path; after a syntax error it keeps its old
// value.
json Parse(std::string_view text, const std::string& file, json* partial) {
    json root;
    TrackingSax sax(root);
    bool ok = json::sax_parse(text.begin(), text.end(), &sax);
    if (ok && !sax.failure && !sax.tooDeep) return root;
    if (sax.tooDeep) {
        std::string problem = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        if (partial) *partial = std::move(root);
        throw ParseFailure(Message(file, "", FormatPath(sax.deepPath), problem), sax.deepPath, problem);
    }
    if (!sax.failure) throw ParseFailure(Message(file, "", "", "invalid JSON"), {}, "invalid JSON");
    const auto& f = *sax.failure;
    if (f.id == 406) {  // a number the library cannot hold as a double
        std::string token = f.token.size() > 32 ? f.token.substr(0, 32) + "..." : f.token;
        std::string problem = "number " + token + " is out of range";
        if (partial) *partial = std::move(root);
        throw ParseFailure(Message(file, "", FormatPath(f.path), problem), f.path, problem);
    }
    // The library counts from 1 and includes the offending byte, so one is taken off: byte 5 on
    // the first line becomes column 5.
    std::string problem = "invalid JSON at " + LineColumn(text, f.byte > 0 ? f.byte - 1 : 0) + ": " + SyntaxProblem(f.what);
    throw ParseFailure(Message(file, "", "", problem), {}, problem);
}

std::string FormatPath(const Path& path) {
    std::string s;
    for (const PathStep& p : path) {
        if (p.isIndex) {
            s += '[';
            s += std::to_string(p.index);
            s += ']';
        } else {
            if (!s.empty()) s += '.';
            s += p.key;
        }
    }
    return s;
}

std::string Message(std::string_view file, std::string_view place, std::string_view key, std::string_view problem) {
    std::string m;
    for (std::string_view part : {file, place, key, problem}) {
        if (part.empty()) continue;
        if (!m.empty()) m += ": ";
        m += part;
    }
    return OneLine(std::move(m));
}

std::string OneLine(std::string message) {
    bool clean = true;
    // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
    // and be taken for control characters.
    for (char c : message) clean = clean && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    if (clean) return message;
    std::string out;
    out.reserve(message.size() + 16);
    static const char* hex = "0123456789abcdef";
    for (char ch : message) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
            continue;
        }
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string Describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::array:
            return j.size() == 1 ? "an array of 1 value" : "an array of " + std::to_string(j.size()) + " values";
        case json::value_t::object: return "an object";
        default: return "a value";
    }
}

std::string ValidList(const std::vector<std::string>& names) {
    std::string s = "(valid: ";
    for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
    return s + ")";
}

std::string ValidList(std::initializer_list<std::string_view> names) {
    std::vector<std::string> v;
    for (std::string_view n : names) v.emplace_back(n);
    return ValidList(v);
}

}  // namespace engine::jsonfile
