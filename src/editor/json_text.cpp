/*
 * Rewrites JSON text after its value has changed while keeping the layout of the parts that did
 * not. Parse keeps the text and its parsed value, and builds a flat list of nodes whose offsets
 * say where values, separators and brackets lie. Write then walks the nodes alongside the old and
 * new values, copying ranges of the old text where they agree and calling Format for what is new.
 * Parse has to come first for there to be anything to copy; with no nodes, Write formats the whole
 * value. DetectStyle learns from the file how new parts should look.
 */
#include "src/editor/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace editor {

namespace {

// Bounds the recursion of ParseValue. The root has depth 0, so a value at depth 1024 is still
// accepted and one at 1025 is refused.
constexpr int kMaxDepth = 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsScalar(const Json& j) { return !j.is_object() && !j.is_array(); }

}  // namespace

void JsonText::Fail(size_t pos, const std::string& what) {
    if (!_error.empty()) return;
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos && i < _text.size(); ++i) {
        if (_text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    _error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

void JsonText::SkipSpace(size_t& pos) const {
    while (pos < _text.size() && IsSpace(_text[pos])) ++pos;
}

// Scans one value starting at `pos` (no leading space) and records where it and its parts lie.
// The value itself is parsed by the JSON library; this only finds the places.
int JsonText::ParseValue(size_t& pos, int depth) {
    if (depth > kMaxDepth) {
        Fail(pos, "nested too deep");
        return -1;
    }
    if (pos >= _text.size()) {
        Fail(pos, "unexpected end of the file");
        return -1;
    }
    // The node is reached by index throughout, since the recursive calls append to _nodes and may
    // move its elements. A parent is added before its children, so the root is node 0 and the list
    // follows the order of the text.
    const int index = static_cast<int>(_nodes.size());
    _nodes.push_back({});
    _nodes[index].begin = pos;
    const char c = _text[pos];
    auto scanString = [&]() -> bool {
        if (pos >= _text.size() || _text[pos] != '"') {
            Fail(pos, "expected a string");
            return false;
        }
        for (++pos; pos < _text.size(); ++pos) {
            if (_text[pos] == '\\') ++pos;
            else if (_text[pos] == '"') {
                ++pos;
                return true;
            }
        }
        Fail(pos, "unterminated string");
        return false;
    };
    if (c == '{' || c == '[') {
        const bool object = c == '{';
        const char closing = object ? '}' : ']';
        _nodes[index].kind = object ? Node::Object : Node::Array;
        ++pos;
        for (;;) {
            const size_t pre = pos;
            SkipSpace(pos);
            if (pos < _text.size() && _text[pos] == closing && _nodes[index].items.empty()) {
                // An empty container has no items, so close marks the start of whatever space lies
                // between its brackets.
                _nodes[index].close = pre;
                ++pos;
                break;
            }
            Item item;
            item.pre = pre;
            item.head = pos;
            if (object) {
                const size_t keyBegin = pos;
                if (!scanString()) return -1;
                // The library decodes the key, so a key spelled with escapes in the file still
                // equals the plain key in a value passed to Write.
                item.key = Json::parse(_text.substr(keyBegin, pos - keyBegin)).get<std::string>();
                SkipSpace(pos);
                if (pos >= _text.size() || _text[pos] != ':') {
                    Fail(pos, "expected ':'");
                    return -1;
                }
                ++pos;
                SkipSpace(pos);
            }
            const int child = ParseValue(pos, depth + 1);
            if (child < 0) return -1;
            item.node = child;
            const size_t valueEnd = pos;
            SkipSpace(pos);
            if (pos >= _text.size()) {
                Fail(pos, "unexpected end of the file");
                return -1;
            }
            if (_text[pos] == ',') {
                // With a comma, sepEnd is the comma's offset, so the range from the value's end to
                // sepEnd is the space before the comma. The space after it belongs to the next
                // item's pre.
                item.sepEnd = pos;
                ++pos;
                _nodes[index].items.push_back(std::move(item));
                continue;
            }
            if (_text[pos] != closing) {
                Fail(pos, std::string("expected ',' or '") + closing + "'");
                return -1;
            }
            // The last item has no separator. The space after it is recorded as the container's,
            // from close up to the bracket.
            item.sepEnd = valueEnd;
            _nodes[index].close = valueEnd;
            _nodes[index].items.push_back(std::move(item));
            ++pos;
            break;
        }
    } else if (c == '"') {
        if (!scanString()) return -1;
    } else {
        // A number, true, false or null runs up to the next space, comma or closing bracket. Its
        // spelling needs no check because Json::parse accepted the text before the scan began.
        while (pos < _text.size() && !IsSpace(_text[pos]) && _text[pos] != ',' && _text[pos] != ']' &&
               _text[pos] != '}')
            ++pos;
    }
    _nodes[index].end = pos;
    return index;
}

bool JsonText::Parse(std::string text, std::string& error) {
    _text = std::move(text);
    _nodes.clear();
    // Fail ignores new errors while _error is set, so a message from an earlier Parse has to go
    // first.
    _error.clear();
    try {
        _value = Json::parse(_text);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    size_t pos = 0;
    SkipSpace(pos);
    if (ParseValue(pos, 0) < 0) {
        error = _error;
        return false;
    }
    DetectStyle();
    return true;
}

// The indentation unit is the smallest step between indented lines; arrays of numbers are
// written on one line when the file's first such array is.
void JsonText::DetectStyle() {
    size_t unit = 0;
    for (size_t i = 0; i < _text.size(); ++i) {
        if (_text[i] != '\n') continue;
        size_t n = 0;
        while (i + 1 + n < _text.size() && _text[i + 1 + n] == ' ') ++n;
        // Lines indented by 2, 4 and 6 spaces give a unit of 2. Tabs are not counted, so a file
        // indented only with tabs leaves the unit as it was.
        if (n > 0 && (unit == 0 || n < unit)) unit = n;
    }
    if (unit > 0) _style.indentUnit = std::string(unit, ' ');
    // One-line objects may be as long as the file's longest line.
    size_t longest = 0, lineStart = 0;
    // The loop runs one past the last character so that a final line without a newline is measured
    // too.
    for (size_t i = 0; i <= _text.size(); ++i)
        if (i == _text.size() || _text[i] == '\n') {
            longest = std::max(longest, i - lineStart);
            lineStart = i + 1;
        }
    _style.lineWidth = std::clamp<size_t>(longest, 100, 200);
    // The first array in file order with at least two items, all of them scalars, decides for the
    // whole file; strings and booleans count as well as numbers.
    for (const Node& n : _nodes) {
        if (n.kind != Node::Array || n.items.size() < 2) continue;
        bool scalars = true;
        for (const Item& it : n.items) scalars = scalars && _nodes[it.node].kind == Node::Scalar;
        if (!scalars) continue;
        // find returns npos, the largest size_t, when no newline follows, so the comparison also
        // holds for an array on the last line.
        _style.inlineScalarArrays = _text.find('\n', n.begin) >= n.end;
        break;
    }
}

// The leading space of the line that `at` lies on.
std::string JsonText::IndentOf(size_t at) const {
    // The search starts before `at`, so a newline at that very offset is not taken for the start
    // of its line.
    size_t lineStart = _text.rfind('\n', at == 0 ? 0 : at - 1);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    size_t n = lineStart;
    while (n < _text.size() && (_text[n] == ' ' || _text[n] == '\t')) ++n;
    return _text.substr(lineStart, n - lineStart);
}

std::string JsonText::Write(const Json& current) const {
    if (_nodes.empty()) return Format(current, "", _style, false) + "\n";
    std::string out;
    const Node& root = _nodes[0];
    // The text before and after the root is copied as it stands, which keeps a final newline, or
    // the lack of one.
    out.append(_text, 0, root.begin);
    WriteNode(0, _value, current, out);
    out.append(_text, root.end, std::string::npos);
    return out;
}

void JsonText::WriteNode(int n, const Json& original, const Json& current, std::string& out) const {
    const Node& node = _nodes[static_cast<size_t>(n)];
    // Equal values are copied byte for byte, so number spelling, escapes and inner spacing
    // survive. Recursion goes on only where something below differs.
    if (original == current) {
        out.append(_text, node.begin, node.end - node.begin);
        return;
    }
    const bool oneLine = _text.find('\n', node.begin) >= node.end;
    const std::string lineIndent = IndentOf(node.begin);
    const bool asObject = node.kind == Node::Object && current.is_object() && original.is_object();
    const bool asArray = node.kind == Node::Array && current.is_array() && original.is_array();
    if (!asObject && !asArray) {
        // A scalar was replaced, or the kind changed, so there are no items to pair up. An array
        // replacing a one-line value stays on one line: 5 becoming [1, 2] is written as "[1, 2]".
        // An object follows the file's style instead.
        out += Format(current, lineIndent, _style, oneLine && !current.is_object());
        return;
    }
    if (current.empty()) {
        out += asObject ? "{}" : "[]";
        return;
    }
    const auto& items = node.items;
    if (items.empty()) {
        // Nothing of the original to copy from: the file's style below this line's indent.
        out += Format(current, lineIndent, _style, false);
        return;
    }
    // The space before a first and before a later member, and after the last, taken from the
    // original where it has them.
    std::string firstPre, laterPre, colon = ": ", close;
    if (!items.empty()) {
        firstPre = _text.substr(items[0].pre, items[0].head - items[0].pre);
        // With a single item there is no later one to learn from: a line break before it is
        // reused, and "[1]" gives a single space, so adding 2 yields "[1, 2]".
        laterPre = items.size() > 1 ? _text.substr(items[1].pre, items[1].head - items[1].pre)
                                    : (firstPre.find('\n') != std::string::npos ? firstPre
                                                                               : (firstPre.empty() ? " " : firstPre));
        if (asObject) {
            const Node& v0 = _nodes[static_cast<size_t>(items[0].node)];
            size_t keyEnd = items[0].head + 1;
            while (keyEnd < v0.begin && !(_text[keyEnd] == '"' && _text[keyEnd - 1] != '\\')) ++keyEnd;
            colon = _text.substr(keyEnd + 1, v0.begin - keyEnd - 1);
        }
        close = _text.substr(node.close, node.end - 1 - node.close);
    } else {
        firstPre = laterPre = "\n" + lineIndent + _style.indentUnit;
        close = "\n" + lineIndent;
    }
    // A new item's indent is whatever follows the last newline in the space before it, so nested
    // lines align with its siblings.
    auto freshIndent = [&](const std::string& pre) {
        size_t nl = pre.rfind('\n');
        return nl == std::string::npos ? lineIndent + _style.indentUnit : pre.substr(nl + 1);
    };

    // Which original item each current one continues (-1: a new one).
    std::vector<int> match(current.size(), -1);
    std::vector<bool> used(items.size(), false);
    auto take = [&](size_t i, size_t m) {
        match[i] = static_cast<int>(m);
        used[m] = true;
    };
    // In arrays one index addresses both items and original, so it must stay below the smaller
    // size.
    const size_t known = std::min(items.size(), asObject ? items.size() : original.size());
    if (asObject) {
        size_t i = 0;
        // Members pair up by key wherever they stand. The output follows the order of current, and
        // each matched member brings its old text along.
        for (auto it = current.begin(); it != current.end(); ++it, ++i)
            for (size_t m = 0; m < items.size(); ++m)
                if (!used[m] && items[m].key == it.key()) {
                    take(i, m);
                    break;
                }
    } else {
        // Elements that stayed where they were; then unchanged ones in order; then objects
        // that keep their id; then an element changed in place, between matched neighbours.
        if (current.size() == original.size())
            for (size_t i = 0; i < current.size() && i < known; ++i)
                if (original[i] == current[i]) take(i, i);
        // Gives the original indices of the nearest matched neighbours, both exclusive. Without a
        // neighbour they are -1 and known, so an index strictly between them is valid in original.
        auto bounds = [&](size_t i, int& lo, int& hi) {
            lo = -1;
            hi = static_cast<int>(known);
            for (size_t k = i; k-- > 0;)
                if (match[k] >= 0) {
                    lo = match[k];
                    break;
                }
            for (size_t k = i + 1; k < current.size(); ++k)
                if (match[k] >= 0) {
                    hi = match[k];
                    break;
                }
        };
        for (size_t i = 0; i < current.size(); ++i) {
            if (match[i] >= 0) continue;
            int lo, hi;
            bounds(i, lo, hi);
            // Searching only between the neighbours keeps these matches in order. For [1, 2, 3]
            // becoming [1, 3], the 3 skips slot 1 and takes slot 2.
            for (int m = lo + 1; m < hi; ++m)
                if (!used[static_cast<size_t>(m)] && original[static_cast<size_t>(m)] == current[i]) {
                    take(i, static_cast<size_t>(m));
                    break;
                }
        }
        for (size_t i = 0; i < current.size(); ++i) {
            if (match[i] >= 0 || !current[i].is_object() || !current[i].contains("id")) continue;
            // This pass ignores the neighbours, so an object that was both moved and edited still
            // finds its old text. Later bounds may therefore have lo above hi, which the next pass
            // rejects.
            for (size_t m = 0; m < known; ++m)
                if (!used[m] && original[m].is_object() && original[m].value("id", Json()) == current[i]["id"]) {
                    take(i, m);
                    break;
                }
        }
        for (size_t i = 0; i < current.size(); ++i) {
            if (match[i] >= 0) continue;
            int lo, hi;
            bounds(i, lo, hi);
            // For [1, 2] becoming [1, 5, 2], the 5 has lo 0 and hi 1. No original lies between
            // them, so it stays a new element.
            if (lo + 1 < hi && !used[static_cast<size_t>(lo + 1)]) {
                // Only when the kinds agree: an object edited in place, not a new one.
                const Json& o = original[static_cast<size_t>(lo + 1)];
                // Two objects without an id both yield null and so agree, while objects with
                // different ids count as a removal and an insertion.
                const bool sameKind = o.type() == current[i].type() &&
                                      (!o.is_object() || o.value("id", Json()) == current[i].value("id", Json()));
                if (sameKind) take(i, static_cast<size_t>(lo + 1));
            }
        }
    }
    // Fresh items are laid out like their neighbours: on one line if those are.
    JsonStyle fresh = _style;
    if (!items.empty()) {
        const Node& neighbour = _nodes[static_cast<size_t>(items[0].node)];
        if (neighbour.kind != Node::Scalar) {
            // The first item's value stands for all neighbours. If it is a scalar, the file's
            // style is used unchanged.
            fresh.compact = _text.find('\n', neighbour.begin) >= neighbour.end;
            fresh.spaceInBraces = neighbour.end - neighbour.begin > 2 && _text[neighbour.begin + 1] == ' ';
        }
    }

    out += asObject ? '{' : '[';
    size_t i = 0;
    for (auto it = current.begin(); it != current.end(); ++it, ++i) {
        if (i) out += ',';
        const bool last = i + 1 == current.size();
        if (match[i] >= 0) {
            const Item& item = items[static_cast<size_t>(match[i])];
            const bool wasFirst = match[i] == 0;
            // An item keeps its own leading space unless it became first or stopped being first.
            // Dropping the 1 from "[1, 2]" makes 2 the first item, so it takes the empty firstPre
            // and the result is "[2]".
            if (wasFirst == (i == 0)) out.append(_text, item.pre, item.head - item.pre);
            else out += i == 0 ? firstPre : laterPre;
            const Node& valueNode = _nodes[static_cast<size_t>(item.node)];
            // Copies the key, colon and spacing of an object member; for an array element the
            // range is empty.
            out.append(_text, item.head, valueNode.begin - item.head);
            const Json& was = asObject ? original.at(item.key) : original.at(static_cast<size_t>(match[i]));
            WriteNode(item.node, was, *it, out);
            // Keeps space that stood before the comma. An item that is now last skips it, because
            // close supplies the space before the bracket.
            if (!last && static_cast<size_t>(match[i]) + 1 < items.size())
                out.append(_text, valueNode.end, item.sepEnd - valueNode.end);
        } else {
            const std::string& pre = i == 0 ? firstPre : laterPre;
            out += pre;
            if (asObject) out += Json(it.key()).dump() + colon;
            // A new item with no line break before it is written on one line, whatever its length.
            out += Format(*it, freshIndent(pre), fresh, pre.find('\n') == std::string::npos);
        }
    }
    out += close;
    out += asObject ? '}' : ']';
}

std::string JsonText::Number(const Json& j) {
    if (!j.is_number_float()) return j.dump();
    const double d = j.get<double>();
    // Whole floats are written without a fraction, so 3.0 becomes "3". Below 1e15 the conversion
    // to long long is exact; the finite test comes first because infinity and NaN cannot be
    // converted.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        return buf;
    }
    return j.dump();
}

// Changes the value in place so that numbers which passed through float compare equal to their
// short decimal form. Without it, 0.1f widened to double is 0.10000000149011612 and differs from a
// parsed 0.1, so WriteNode would rewrite it.
void JsonText::NormaliseNumbers(Json& j) {
    if (j.is_object() || j.is_array()) {
        for (auto& v : j) NormaliseNumbers(v);
        return;
    }
    if (!j.is_number_float()) return;
    double d = j.get<double>();
    if (!std::isfinite(d)) return;
    const float f = static_cast<float>(d);
    // True when the double holds exactly a float. The shortest decimal for that float, "0.1" in
    // the example, is then read back as a double.
    if (static_cast<double>(f) == d) {
        char buf[32];
        // to_chars writes no terminator, so one byte of the buffer is held back for the zero that
        // strtod needs.
        auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
        *r.ptr = 0;
        d = std::strtod(buf, nullptr);
    }
    if (d == std::floor(d) && std::fabs(d) < 1e15) j = static_cast<int64_t>(d);
    else j = d;
}

// The result begins at the bracket without indentation, because the caller has already written the
// line up to there. `indent` is for the closing bracket, and nested lines add one unit to it.
std::string JsonText::Format(const Json& j, const std::string& indent, const JsonStyle& style, bool oneLine) {
    if (j.is_number()) return Number(j);
    if (IsScalar(j)) return j.dump();
    if (j.empty()) return j.is_object() ? "{}" : "[]";
    bool scalars = true;
    for (const auto& v : j) scalars = scalars && IsScalar(v);
    // An array of scalars can go on one line inside an object that is spread out. This choice does
    // not look at the line width.
    bool inlineHere = oneLine || (j.is_array() && scalars && style.inlineScalarArrays);
    const bool spaced = j.is_object() && style.spaceInBraces && (oneLine || style.compact);
    auto writeInline = [&]() {
        std::string out(1, j.is_object() ? '{' : '[');
        if (spaced) out += ' ';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            if (j.is_object()) out += Json(it.key()).dump() + ": ";
            // Passing true keeps everything nested on the same line.
            out += Format(*it, indent, style, true);
        }
        if (spaced) out += ' ';
        out += j.is_object() ? '}' : ']';
        return out;
    };
    if (!inlineHere && style.compact) {
        std::string line = writeInline();
        // A compact value is built on one line first and kept if it fits with its indent.
        // Otherwise it is broken up below, and each child gets the same attempt.
        if (line.size() + indent.size() <= style.lineWidth) return line;
    }
    if (inlineHere) return writeInline();
    const std::string inner = indent + style.indentUnit;
    std::string out(1, j.is_object() ? '{' : '[');
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        out += "\n" + inner;
        first = false;
        if (j.is_object()) out += Json(it.key()).dump() + ": ";
        out += Format(*it, inner, style, false);
    }
    out += "\n" + indent;
    out += j.is_object() ? '}' : ']';
    return out;
}

}  // namespace editor
