/*
 * Loads the settings once into a single shared slot and checks them strictly on the way. Get
 * creates the slot with built-in values and then lets Parse overwrite them; Parse reads the two
 * string sections through ReadStrings and passes the third to the advertising parser. Problems
 * travel back as text, with an empty string meaning success, and Get logs them.
 */
#include "src/game/game_settings.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/log.h"

namespace {
using Json = nlohmann::json;

std::unique_ptr<GameSettings>& Slot() {
    static std::unique_ptr<GameSettings> s;
    return s;
}

// Copies a section's strings into the targets listed in keys and stops at the first unknown key or
// value that is not a string. A missing section is no error and leaves the targets as they were.
std::string ReadStrings(const Json& doc, const char* section, std::initializer_list<std::pair<const char*, std::string*>> keys) {
    if (!doc.contains(section)) return {};
    const Json& obj = doc[section];
    if (!obj.is_object()) return std::string(section) + ": expected an object";
    for (auto& [k, v] : obj.items()) {
        std::string* target = nullptr;
        for (auto& [name, dst] : keys)
            if (k == name) target = dst;
        if (!target) {
            std::string valid;
            for (auto& [name, dst] : keys) valid += (valid.empty() ? "" : ", ") + std::string(name);
            return std::string(section) + "." + k + ": unknown key (valid: " + valid + ")";
        }
        if (!v.is_string()) return std::string(section) + "." + k + ": expected a string";
        *target = v.get<std::string>();
    }
    return {};
}
}  // namespace

std::string GameSettings::Parse(const std::string& text, const std::string& file, GameSettings& out) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return file + ": not valid JSON";
    if (!doc.is_object()) return file + ": expected an object";
    // Values collect in a local object that is moved to out only at the end, so on an error out
    // keeps everything it held, even if earlier sections were read.
    GameSettings s;
    for (auto& [k, v] : doc.items())
        if (k != "pages" && k != "adUnits" && k != "simulatedAds")
            return file + ": " + k + ": unknown key (valid: pages, adUnits, simulatedAds)";
    std::string err = ReadStrings(doc, "pages",
                                  {{"privacyPolicy", &s.privacyPolicyPage},
                                   {"developerPage", &s.developerPage},
                                   {"storePage", &s.storePage}});
    if (err.empty())
        err = ReadStrings(doc, "adUnits",
                          {{"interstitial", &s.adUnits[0]},
                           {"rewarded", &s.adUnits[1]},
                           {"appOpen", &s.adUnits[2]},
                           {"banner", &s.adUnits[3]},
                           {"mrec", &s.adUnits[4]}});
    if (err.empty() && doc.contains("simulatedAds")) {
        std::string e = engine::ParseSimulatedAdConfig(doc["simulatedAds"].dump(), s.simulatedAds);
        // Joins the message as a sentence or as a key path: "expected an object" gives
        // "simulatedAds: expected an object", while "x: unknown key" gives "simulatedAds.x:
        // unknown key".
        if (!e.empty()) err = "simulatedAds" + std::string(e.rfind("not ", 0) == 0 || e.rfind("expected", 0) == 0 ? ": " : ".") + e;
    }
    if (!err.empty()) return err.rfind(file, 0) == 0 ? err : file + ": " + err;
    out = std::move(s);
    return {};
}

const GameSettings& GameSettings::Get() {
    auto& slot = Slot();
    if (slot) return *slot;
    // The slot is filled before the file is read, so a failed read is not tried again by later
    // calls.
    slot = std::make_unique<GameSettings>();
    auto path = engine::Assets::Resolve(kFile);
    auto text = path ? engine::Assets::ReadText(*path) : std::nullopt;
    if (!text) {
        engine::Log::Warning(kFile, ": cannot read the settings; using built-in values");
        return *slot;
    }
    if (std::string err = Parse(*text, kFile, *slot); !err.empty())
        engine::Log::Error(err, "; using built-in values");
    return *slot;
}

// Destroys the object that earlier Get calls returned by reference, so such references must not be
// held across this or Set. The next Get reads the file again.
void GameSettings::Reset() { Slot().reset(); }
void GameSettings::Set(GameSettings s) { Slot() = std::make_unique<GameSettings>(std::move(s)); }
