/*
 * Checked readers that turn JSON values into plain C++ types and report a mismatch by throwing
 * AssetError. A JsonPath travels alongside the value being read: callers extend it with Key or
 * Index as they descend, and Fail turns it into the message. Since Fail does not return, code
 * after a check can rely on the check having passed.
 */
#include "engine/animation/json_read.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/assets/assets.h"
#include "engine/assets/json_report.h"

namespace engine::animjson {

// Extending "clips" by "run" gives "clips.run"; at the root the path is empty and no dot is added.
// The file name is held by pointer, so that string must outlive every path derived from it.
JsonPath JsonPath::Key(std::string_view k) const {
    std::string p = path;
    if (!p.empty()) p += '.';
    p += k;
    return {file, std::move(p)};
}

JsonPath JsonPath::Index(size_t i) const { return {file, path + "[" + std::to_string(i) + "]"}; }

void JsonPath::Fail(std::string_view message) const { throw AssetError{jsonfile::Message(*file, "", path, message)}; }

bool ReadFile(const std::string& path, std::string& out) {
    auto text = Assets::ReadText(path);  // refuses files beyond the asset size limit
    if (!text) return false;
    out = std::move(*text);
    return true;
}

json ParseText(std::string_view text, const std::string& file) {
    try {
        return jsonfile::Parse(text, file);
    } catch (const jsonfile::ParseFailure& e) {
        // Rethrown as AssetError so that syntax errors and wrong values reach callers as one
        // exception type.
        throw AssetError{e.what()};
    }
}

const json& ExpectObject(const json& j, const JsonPath& p) {
    if (!j.is_object()) p.Fail("expected an object, got " + jsonfile::Describe(j));
    return j;
}

const json& ExpectArray(const json& j, const JsonPath& p) {
    if (!j.is_array()) p.Fail("expected an array, got " + jsonfile::Describe(j));
    return j;
}

void OnlyKeys(const json& obj, const JsonPath& p, std::initializer_list<std::string_view> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (std::string_view a : allowed) ok = ok || it.key() == a;
        // The key is added to the path first, so the message points at the unknown key and not at
        // its object.
        if (!ok) p.Key(it.key()).Fail("unknown key " + jsonfile::ValidList(allowed));
    }
}

const json* Find(const json& obj, std::string_view key) {
    auto it = obj.find(key);
    // The pointer refers into `obj`. A key whose value is JSON null still gives a non-null
    // pointer.
    return it == obj.end() ? nullptr : &*it;
}

const json& Require(const json& obj, const JsonPath& p, std::string_view key) {
    const json* j = Find(obj, key);
    if (!j) p.Key(key).Fail("missing");
    return *j;
}

float Number(const json& j, const JsonPath& p) {
    if (!j.is_number()) p.Fail("expected a number, got " + jsonfile::Describe(j));
    double v = j.get<double>();
    // Checked while still a double: 1e39 is finite there but exceeds FLT_MAX, about 3.4e38, and
    // cannot be narrowed to a float.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) p.Fail("number out of range for a float");
    return static_cast<float>(v);
}

int Integer(const json& j, const JsonPath& p) {
    if (!j.is_number_integer()) p.Fail("expected an integer, got " + jsonfile::Describe(j));
    // Large unsigned values are caught before the signed read below, where 18446744073709551615
    // would turn into -1 and pass the range test. A number written as 3.0 already failed above,
    // being a float.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) p.Fail("integer out of range");
    int64_t v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) p.Fail("integer out of range");
    return static_cast<int>(v);
}

bool Bool(const json& j, const JsonPath& p) {
    if (!j.is_boolean()) p.Fail("expected true or false, got " + jsonfile::Describe(j));
    return j.get<bool>();
}

std::string String(const json& j, const JsonPath& p) {
    if (!j.is_string()) p.Fail("expected a string, got " + jsonfile::Describe(j));
    return j.get<std::string>();
}

Vector3 Vec3(const json& j, const JsonPath& p) {
    // The size is checked before indexing; a bad component then fails under its own index, such as
    // "offset[1]".
    if (!j.is_array() || j.size() != 3) p.Fail("expected [x, y, z], got " + jsonfile::Describe(j));
    return {Number(j[0], p.Index(0)), Number(j[1], p.Index(1)), Number(j[2], p.Index(2))};
}

}  // namespace engine::animjson
