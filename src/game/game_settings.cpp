/*
 * Turns the settings JSON into one shared object that is loaded on the first request and kept
 * until it is replaced or reset. Parsing sends each known section to its own reader, and the
 * problems found inside sections gather in one list before the file name is put in front of them.
 * A wrong entry costs only itself, while a document that cannot be parsed or is not an object
 * fails as a whole. The loader decides from that result whether problems are logged as errors or
 * as warnings.
 */
#include "src/game/game_settings.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/assets/json_report.h"
#include "engine/core/log.h"

namespace {
using Json = nlohmann::json;
namespace jsonfile = engine::jsonfile;

std::unique_ptr<GameSettings>& Slot() {
    static std::unique_ptr<GameSettings> s;
    return s;
}

// Writes a target only when its key is known and its value is a string, so a skipped entry leaves
// the value the caller put there.
void ReadStrings(const Json& obj, const std::string& section,
                 std::initializer_list<std::pair<const char*, std::string*>> keys, std::vector<std::string>& problems) {
    if (!obj.is_object()) {
        problems.push_back(section + ": expected an object, got " + jsonfile::Describe(obj));
        return;
    }
    for (auto& [k, v] : obj.items()) {
        std::string* target = nullptr;
        std::vector<std::string> valid;
        for (auto& [name, dst] : keys) {
            if (k == name) target = dst;
            valid.emplace_back(name);
        }
        if (!target) problems.push_back(section + "." + k + ": unknown key " + jsonfile::ValidList(valid));
        else if (!v.is_string()) problems.push_back(section + "." + k + ": expected a string, got " + jsonfile::Describe(v));
        else *target = v.get<std::string>();
    }
}
}  // namespace

bool GameSettings::Parse(const std::string& text, const std::string& file, GameSettings& out,
                         std::vector<std::string>& problems) {
    Json doc;
    try {
        doc = jsonfile::Parse(text, file);
    } catch (const jsonfile::ParseFailure& f) {
        problems.push_back(f.what());
        return false;
    }
    if (!doc.is_object()) {
        problems.push_back(jsonfile::Message(file, "", "", "expected an object, got " + jsonfile::Describe(doc)));
        return false;
    }
    // Starts from built-in values rather than from `out`, so a key absent from the document resets
    // to its default instead of keeping what `out` held.
    GameSettings s;
    std::vector<std::string> found;
    for (auto& [k, v] : doc.items()) {
        if (k == "pages") {
            ReadStrings(v, k,
                        {{"privacyPolicy", &s.privacyPolicyPage},
                         {"developerPage", &s.developerPage},
                         {"storePage", &s.storePage}},
                        found);
        } else if (k == "adUnits") {
            ReadStrings(v, k,
                        {{"interstitial", &s.adUnits[0]},
                         {"rewarded", &s.adUnits[1]},
                         {"appOpen", &s.adUnits[2]},
                         {"banner", &s.adUnits[3]},
                         {"mrec", &s.adUnits[4]}},
                        found);
        } else if (k == "simulatedAds") {
            std::vector<std::string> ads;
            engine::ReadSimulatedAdConfig(v, s.simulatedAds, ads);
            // A problem starting with "expected" is joined as "simulatedAds: expected ..."; any
            // other text follows a dot, as a key inside the section would.
            for (const std::string& e : ads) found.push_back("simulatedAds" + std::string(e.rfind("expected", 0) == 0 ? ": " : ".") + e);
        } else {
            found.push_back(k + ": unknown key " + jsonfile::ValidList({"pages", "adUnits", "simulatedAds"}));
        }
    }
    for (const std::string& f : found) problems.push_back(jsonfile::Message(file, "", "", f));
    out = std::move(s);
    return true;
}

// The slot is filled with built-in values before the file is read, so a failed read is not tried
// again on the next call. The returned reference is valid only until Reset or Set, which destroy
// the object it points to.
const GameSettings& GameSettings::Get() {
    auto& slot = Slot();
    if (slot) return *slot;
    slot = std::make_unique<GameSettings>();
    auto path = engine::Assets::Resolve(kFile);
    auto text = path ? engine::Assets::ReadText(*path) : std::nullopt;
    if (!text) {
        engine::Log::Warning(kFile, ": cannot read the settings; using built-in values");
        return *slot;
    }
    std::vector<std::string> problems;
    if (!Parse(*text, kFile, *slot, problems)) {
        for (const std::string& p : problems) engine::Log::Error(p, "; using built-in values");
        return *slot;
    }
    for (const std::string& p : problems) engine::Log::Warning(p, "; dropped, using the built-in value");
    return *slot;
}

void GameSettings::Reset() { Slot().reset(); }
void GameSettings::Set(GameSettings s) { Slot() = std::make_unique<GameSettings>(std::move(s)); }
