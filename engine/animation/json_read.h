#pragma once
// Reading animation assets from JSON with errors that name the file and the key path
// ("clips/run.json: tracks[2].rotation[1]: key times must increase"). Parse functions throw
// AssetError internally; the public Load functions catch it and return the message.
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/math/math.h"

namespace engine::animjson {

using json = nlohmann::json;

struct AssetError {
    std::string message;
};

struct JsonPath {
    const std::string* file;
    std::string path;

    JsonPath Key(std::string_view k) const;
    JsonPath Index(size_t i) const;
    [[noreturn]] void Fail(std::string_view message) const;
};

// Reads a whole file; false when it cannot be opened.
bool ReadFile(const std::string& path, std::string& out);
// Parses JSON text, failing with the byte position of a syntax error.
json ParseText(std::string_view text, const std::string& file);

const json& ExpectObject(const json& j, const JsonPath& p);
const json& ExpectArray(const json& j, const JsonPath& p);
// Fails on a key outside `allowed` (typos in hand-written assets are caught here).
void OnlyKeys(const json& obj, const JsonPath& p, std::initializer_list<std::string_view> allowed);
// The member `key` of an object, or null.
const json* Find(const json& obj, std::string_view key);
const json& Require(const json& obj, const JsonPath& p, std::string_view key);

float Number(const json& j, const JsonPath& p);
int Integer(const json& j, const JsonPath& p);
bool Bool(const json& j, const JsonPath& p);
std::string String(const json& j, const JsonPath& p);
Vector3 Vec3(const json& j, const JsonPath& p);

}  // namespace engine::animjson
