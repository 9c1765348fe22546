#pragma once
// A JSON file as a person wrote it. `JsonText` keeps the original text with the place of every
// value in it, and writes an edited value back by reusing the text of every part whose value
// did not change: its spacing, line breaks, key order and the spelling of its numbers. Only
// the values that changed are written afresh, in the style of their neighbours, so editing
// one number of a file changes one line of it, and writing an unedited value gives the same
// bytes.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace editor {

// Keys keep the order they have in the file.
using Json = nlohmann::ordered_json;

// How fresh values are laid out where nothing around them shows a layout to copy.
struct JsonStyle {
    std::string indentUnit = "  ";  // one level of indentation
    bool inlineScalarArrays = true;  // [1, 2, 3] on one line
    // Objects and arrays that fit on a line of `lineWidth` are written on one line, as their
    // neighbours are ({ "name": "Crate", "position": [1, 0, 0] }).
    bool compact = false;
    bool spaceInBraces = true;  // "{ " and " }" on one-line objects
    size_t lineWidth = 120;
};

class JsonText {
public:
    // Parses `text`; on a syntax error returns false with `error` set (line and column).
    bool Parse(std::string text, std::string& error);
    const Json& value() const { return _value; }
    const std::string& text() const { return _text; }
    const JsonStyle& style() const { return _style; }

    // The text of `current`: parts equal to the parsed value keep their original text.
    std::string Write(const Json& current) const;

    // A value written afresh, on one line or spread over lines below `indent`.
    static std::string Format(const Json& value, const std::string& indent, const JsonStyle& style, bool oneLine);
    // Numbers as short as they read back: 2.5, not 2.500000; whole numbers without a point.
    static std::string Number(const Json& number);
    // Rewrites numbers that came from single-precision values (0.1f read as a double is
    // 0.100000001490116) to the shortest decimal of the float, and whole numbers to integers,
    // so that values taken from the running game write short and compare equal to the file's.
    static void NormaliseNumbers(Json& value);

private:
    struct Item {
        std::string key;     // objects only
        size_t pre = 0;      // start of the space before the key (or element)
        size_t head = 0;     // start of the key (for arrays: of the value)
        size_t sepEnd = 0;   // end of the text after the value up to (not including) ',' or the bracket
        int node = -1;
    };
    struct Node {
        enum Kind { Scalar, Object, Array } kind = Scalar;
        size_t begin = 0, end = 0;  // the value's text
        size_t close = 0;           // where the space before the closing bracket starts
        std::vector<Item> items;
    };

    int ParseValue(size_t& pos, int depth);
    void SkipSpace(size_t& pos) const;
    void Fail(size_t pos, const std::string& what);
    void WriteNode(int node, const Json& original, const Json& current, std::string& out) const;
    std::string IndentOf(size_t at) const;
    void DetectStyle();

    std::string _text;
    Json _value;
    std::vector<Node> _nodes;
    JsonStyle _style;
    std::string _error;
};

}  // namespace editor
