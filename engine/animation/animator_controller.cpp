/*
 * Turns the JSON text of an animator controller into an immutable, shared object in which names
 * have become indices. Load looks in a cache by path, reads the file on a miss and hands the text
 * to Parse, which runs a parser whose steps depend on their order: parameters, the states of the
 * layers, the transitions, then the channel table built from the clips. A failed check raises an
 * AssetError that Parse turns into an error string and a null result, so a half-built controller
 * never gets out. Successful results alone enter the cache.
 */
#include "engine/animation/animator_controller.h"

#include <unordered_map>

#include "engine/animation/asset_path.h"
#include "engine/assets/assets.h"
#include "engine/animation/clip_json.h"
#include "engine/assets/json_report.h"
#include "engine/animation/humanoid.h"
#include "engine/core/reflection.h"

namespace engine {
namespace {

// A function-local static, so the map is constructed on first use and doesn't depend on the order
// in which other globals start up.
std::unordered_map<std::string, std::shared_ptr<const AnimatorController>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<const AnimatorController>> cache;
    return cache;
}

}  // namespace

// These are the same words the "type" key accepts, so error messages speak the file's language.
// The "?" is reached only by a value outside the enum.
const char* AnimatorParameterTypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

namespace {
// Numbers start at 1, so the 0 in a fresh AnimatorParameterId matches no controller. Two
// controllers never share a number, even when one is allocated where another was freed, which lets
// a remembered index be tied to the controller it was resolved on.
uint64_t NextControllerSerial() {
    static uint64_t next = 0;
    return ++next;
}
}  // namespace

AnimatorController::AnimatorController() : serial(NextControllerSerial()) {}

// Compares the hash first to skip most string comparisons, then the name, so two names with the
// same hash are still told apart. Returns -1 for an unknown name. It sees only parameters already
// in the list, and their `hash` must be set.
int AnimatorController::FindParameter(std::string_view name) const {
    uint64_t h = HashName(name);
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].hash == h && parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindState(int layer, std::string_view name) const {
    // An out-of-range layer gives the same -1 as an unknown state, so callers needn't check the
    // layer number first.
    if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
    uint64_t h = HashName(name);
    const auto& states = layers[static_cast<size_t>(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].hash == h && states[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------

namespace {

using namespace animjson;

// Works for one document. The lookups below continue on the assumption that Fail throws: after a
// failed name check, for example, the index would be -1 and the next line would use it as a
// subscript.
class ControllerParser {
public:
    ControllerParser(const std::string& source, const std::string& baseDir) : _source(source), _baseDir(baseDir) {}

    std::shared_ptr<AnimatorController> Parse(const json& j) {
        JsonPath root{&_source, ""};
        ExpectObject(j, root);
        OnlyKeys(j, root, {"parameters", "layers"});
        // Created before any section is parsed, because the parse methods look up earlier results
        // through it: blends and conditions search its parameters, transitions its layers.
        _c = std::make_shared<AnimatorController>();
        _c->source = _source;
        // Must precede the layers, since blends and conditions resolve parameter names at once.
        // Without this key the list stays empty, and a blend or condition then fails as naming an
        // unknown parameter.
        if (const json* params = Find(j, "parameters")) ParseParameters(*params, root.Key("parameters"));
        const json& layers = ExpectArray(Require(j, root, "layers"), root.Key("layers"));
        if (layers.empty()) root.Key("layers").Fail("needs at least one layer");
        // States first (transitions name them), then transitions.
        for (size_t i = 0; i < layers.size(); ++i) ParseLayerStates(layers[i], root.Key("layers").Index(i));
        // Relies on the first pass having added exactly one layer per array element in the same
        // order, so index i means the same layer in the JSON and in the controller.
        for (size_t i = 0; i < layers.size(); ++i) ParseLayerTransitions(layers[i], root.Key("layers").Index(i), i);
        // Comes last because the channel table needs the loaded clips of all layers, and a mask
        // may name a bone that only a later layer animates.
        BuildChannels(layers, root.Key("layers"));
        return _c;
    }

private:
    void ParseParameters(const json& j, const JsonPath& p) {
        ExpectArray(j, p);
        for (size_t i = 0; i < j.size(); ++i) {
            JsonPath ip = p.Index(i);
            const json& e = ExpectObject(j[i], ip);
            OnlyKeys(e, ip, {"name", "type", "default"});
            AnimatorParameter param;
            param.name = String(Require(e, ip, "name"), ip.Key("name"));
            if (param.name.empty()) ip.Key("name").Fail("must not be empty");
            // The search covers the entries before this one, so the second of two equal names is
            // the one reported.
            if (_c->FindParameter(param.name) >= 0) ip.Key("name").Fail("duplicate parameter \"" + param.name + "\"");
            param.hash = HashName(param.name);
            std::string type = String(Require(e, ip, "type"), ip.Key("type"));
            if (type == "float") param.type = AnimatorParameterType::Float;
            else if (type == "int") param.type = AnimatorParameterType::Int;
            else if (type == "bool") param.type = AnimatorParameterType::Bool;
            else if (type == "trigger") param.type = AnimatorParameterType::Trigger;
            else ip.Key("type").Fail("expected \"float\", \"int\", \"bool\" or \"trigger\"");
            if (const json* d = Find(e, "default")) {
                JsonPath dp = ip.Key("default");
                // Reads the default in the parameter's own type and fills only the matching field;
                // the other default fields keep their initial values.
                switch (param.type) {
                    case AnimatorParameterType::Float: param.defaultFloat = Number(*d, dp); break;
                    case AnimatorParameterType::Int: param.defaultInt = Integer(*d, dp); break;
                    case AnimatorParameterType::Bool: param.defaultBool = Bool(*d, dp); break;
                    case AnimatorParameterType::Trigger: dp.Fail("a trigger has no default"); break;
                }
            }
            _c->parameters.push_back(std::move(param));
        }
    }

    // A clip is either an object written in place or a string naming a clip file relative to the
    // controller's folder. The result is not null, which ParseState relies on when it reads the
    // first motion's loop flag.
    std::shared_ptr<const AnimationClip> ParseClipRef(const json& j, const JsonPath& p) {
        if (j.is_object()) {
            auto clip = ParseClip(j, p);
            // Labels an inline clip with the controller's source and its position in the document,
            // since it has no file path of its own.
            clip->source = _source + "#" + p.path;
            return clip;
        }
        std::string rel = String(j, p);
        std::string error;
        std::string path = JoinPath(_baseDir, rel);
        // Clip files stay inside the assets folder or the controller's own folder.
        bool inside = !rel.empty() && rel.front() != '/' &&
                      (Assets::IsInside(path, Assets::Root()) || Assets::IsInside(path, _baseDir.empty() ? "." : _baseDir));
        // Tested before Load, so a rejected path is never opened. Empty and absolute references
        // fail as well, and an empty base folder is compared as the current directory.
        if (!inside) p.Fail("clip \"" + rel + "\" leads outside the assets folder");
        auto clip = AnimationClip::Load(path, error);
        if (!clip) p.Fail("clip \"" + rel + "\" did not load: " + error);
        return clip;
    }

    void ParseLayerStates(const json& j, const JsonPath& p) {
        ExpectObject(j, p);
        OnlyKeys(j, p, {"name", "weight", "mask", "defaultState", "states", "anyState"});
        AnimatorLayer layer;
        layer.name = String(Require(j, p, "name"), p.Key("name"));
        if (const json* w = Find(j, "weight")) {
            layer.weight = Number(*w, p.Key("weight"));
            if (layer.weight < 0 || layer.weight > 1) p.Key("weight").Fail("must lie in [0, 1]");
        }
        JsonPath sp = p.Key("states");
        const json& states = ExpectArray(Require(j, p, "states"), sp);
        if (states.empty()) sp.Fail("needs at least one state");
        // Passes the unfinished layer along, so each state can be checked for a duplicate name
        // against those before it.
        for (size_t i = 0; i < states.size(); ++i) layer.states.push_back(ParseState(states[i], sp.Index(i), layer));
        // The layer has to be in the controller before the default state is looked up, because
        // FindState searches the controller's layers. The moved-from local is not used again;
        // `added` refers to the stored one.
        _c->layers.push_back(std::move(layer));
        AnimatorLayer& added = _c->layers.back();
        if (const json* d = Find(j, "defaultState")) {
            std::string name = String(*d, p.Key("defaultState"));
            added.defaultState = _c->FindState(static_cast<int>(_c->layers.size() - 1), name);
            if (added.defaultState < 0) p.Key("defaultState").Fail("no state \"" + name + "\" in this layer");
        }
    }

    // A state may have neither clip nor blend; it then has no motions and doesn't loop unless the
    // file says so. Transitions are accepted as a key here but parsed in the second pass, when all
    // destinations exist.
    AnimatorState ParseState(const json& j, const JsonPath& p, const AnimatorLayer& layer) {
        ExpectObject(j, p);
        OnlyKeys(j, p, {"name", "clip", "blend", "speed", "loop", "transitions"});
        AnimatorState s;
        s.name = String(Require(j, p, "name"), p.Key("name"));
        if (s.name.empty()) p.Key("name").Fail("must not be empty");
        s.hash = HashName(s.name);
        // Names need to be unique only within their layer; another layer may use the same one.
        for (const AnimatorState& other : layer.states)
            if (other.name == s.name) p.Key("name").Fail("duplicate state \"" + s.name + "\" in layer \"" + layer.name + "\"");
        const json* clip = Find(j, "clip");
        const json* blend = Find(j, "blend");
        if (clip && blend) p.Fail("a state has a \"clip\" or a \"blend\", not both");
        if (clip) {
            AnimatorMotion m;
            m.clip = ParseClipRef(*clip, p.Key("clip"));
            s.motions.push_back(std::move(m));
        }
        if (blend) ParseBlend(*blend, p.Key("blend"), s);
        // The first motion's clip supplies the default for a whole blend, and an explicit "loop"
        // then overrides it in either direction. With clips that loop, don't loop and loop, the
        // state loops.
        s.loop = !s.motions.empty() && s.motions.front().clip->loop;
        if (const json* v = Find(j, "loop")) s.loop = Bool(*v, p.Key("loop"));
        if (const json* v = Find(j, "speed")) s.speed = Number(*v, p.Key("speed"));
        return s;
    }

    // Fills the state's motions in ascending threshold order, with the parameter stored as an
    // index. An int parameter is accepted too.
    void ParseBlend(const json& j, const JsonPath& p, AnimatorState& s) {
        ExpectObject(j, p);
        OnlyKeys(j, p, {"parameter", "motions"});
        std::string name = String(Require(j, p, "parameter"), p.Key("parameter"));
        s.blendParameter = _c->FindParameter(name);
        if (s.blendParameter < 0) p.Key("parameter").Fail("unknown parameter \"" + name + "\"");
        auto type = _c->parameters[static_cast<size_t>(s.blendParameter)].type;
        if (type != AnimatorParameterType::Float && type != AnimatorParameterType::Int)
            p.Key("parameter").Fail("a blend needs a float or int parameter");
        JsonPath mp = p.Key("motions");
        const json& motions = ExpectArray(Require(j, p, "motions"), mp);
        if (motions.empty()) mp.Fail("needs at least one motion");
        // The message spells out the limit, so it has to be edited together with kMaxBlendMotions.
        if (motions.size() > static_cast<size_t>(kMaxBlendMotions)) mp.Fail("at most 16 motions");
        for (size_t i = 0; i < motions.size(); ++i) {
            JsonPath ip = mp.Index(i);
            const json& e = ExpectObject(motions[i], ip);
            OnlyKeys(e, ip, {"clip", "threshold"});
            AnimatorMotion m;
            m.clip = ParseClipRef(Require(e, ip, "clip"), ip.Key("clip"));
            m.threshold = Number(Require(e, ip, "threshold"), ip.Key("threshold"));
            // Strictly increasing thresholds keep the gap between neighbours above zero, so a
            // division by it is defined. Thresholds 0, 2, 5 pass; 0, 2, 2 fail at the third
            // motion.
            if (!s.motions.empty() && m.threshold <= s.motions.back().threshold)
                ip.Key("threshold").Fail("thresholds must increase");
            s.motions.push_back(std::move(m));
        }
    }

    void ParseLayerTransitions(const json& j, const JsonPath& p, size_t layerIndex) {
        AnimatorLayer& layer = _c->layers[layerIndex];
        // Read without checks because ParseLayerStates has already required the key and verified
        // the array. Its element i became layer.states[i], which the loop below depends on.
        const json& states = j["states"];
        for (size_t i = 0; i < states.size(); ++i) {
            JsonPath sp = p.Key("states").Index(i);
            if (const json* t = Find(states[i], "transitions"))
                layer.states[i].transitions = ParseTransitions(*t, sp.Key("transitions"), layerIndex, false);
        }
        if (const json* t = Find(j, "anyState")) layer.anyState = ParseTransitions(*t, p.Key("anyState"), layerIndex, true);
    }

    // Keeps the file's order. Destinations are searched in the given layer only, so a transition
    // can't lead to another layer, but it may name a state listed later or its own.
    std::vector<AnimatorTransition> ParseTransitions(const json& j, const JsonPath& p, size_t layerIndex, bool anyState) {
        ExpectArray(j, p);
        std::vector<AnimatorTransition> out;
        for (size_t i = 0; i < j.size(); ++i) {
            JsonPath ip = p.Index(i);
            const json& e = ExpectObject(j[i], ip);
            // Outside "anyState" the key canTransitionToSelf is rejected as unknown instead of
            // being silently ignored.
            if (anyState) OnlyKeys(e, ip, {"to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"});
            else OnlyKeys(e, ip, {"to", "conditions", "exitTime", "duration", "offset"});
            AnimatorTransition t;
            std::string to = String(Require(e, ip, "to"), ip.Key("to"));
            t.destination = _c->FindState(static_cast<int>(layerIndex), to);
            if (t.destination < 0)
                ip.Key("to").Fail("no state \"" + to + "\" in layer \"" + _c->layers[layerIndex].name + "\"");
            if (const json* c = Find(e, "conditions")) {
                JsonPath cp = ip.Key("conditions");
                ExpectArray(*c, cp);
                for (size_t k = 0; k < c->size(); ++k) t.conditions.push_back(ParseCondition((*c)[k], cp.Index(k)));
            }
            if (const json* v = Find(e, "exitTime")) {
                // The flag keeps "exitTime": 0 distinct from a missing key. There is no upper
                // bound, so 2.5 is valid, as normalised time passes 1 on looping states.
                t.hasExitTime = true;
                t.exitTime = Number(*v, ip.Key("exitTime"));
                if (t.exitTime < 0) ip.Key("exitTime").Fail("must not be negative");
            }
            if (const json* v = Find(e, "duration")) {
                t.duration = Number(*v, ip.Key("duration"));
                if (t.duration < 0) ip.Key("duration").Fail("must not be negative");
            }
            if (const json* v = Find(e, "offset")) {
                t.offset = Number(*v, ip.Key("offset"));
                if (t.offset < 0 || t.offset > 1) ip.Key("offset").Fail("must lie in [0, 1]");
            }
            if (const json* v = Find(e, "canTransitionToSelf")) t.canTransitionToSelf = Bool(*v, ip.Key("canTransitionToSelf"));
            // An empty "conditions" array counts as none. Such a transition would have nothing to
            // wait for.
            if (t.conditions.empty() && !t.hasExitTime) ip.Fail("a transition needs conditions or an exit time");
            out.push_back(std::move(t));
        }
        return out;
    }

    // ["Name"], ["Name", "mode"] or ["Name", "mode", threshold].
    AnimatorCondition ParseCondition(const json& j, const JsonPath& p) {
        if (!j.is_array() || j.empty() || j.size() > 3) p.Fail("expected [parameter, mode, threshold]");
        AnimatorCondition c;
        std::string name = String(j[0], p.Index(0));
        c.parameter = _c->FindParameter(name);
        if (c.parameter < 0) p.Index(0).Fail("unknown parameter \"" + name + "\"");
        const AnimatorParameter& param = _c->parameters[static_cast<size_t>(c.parameter)];
        // A missing mode means "if", so ["Grounded"] works for a bool or trigger. The same short
        // form with a float or int parameter fails the mode check below, before the missing
        // threshold is noticed.
        std::string mode = j.size() > 1 ? String(j[1], p.Index(1)) : "if";
        bool numeric = param.type == AnimatorParameterType::Float || param.type == AnimatorParameterType::Int;
        if (mode == "if") c.mode = AnimatorConditionMode::If;
        else if (mode == "ifNot") c.mode = AnimatorConditionMode::IfNot;
        else if (mode == "greater") c.mode = AnimatorConditionMode::Greater;
        else if (mode == "less") c.mode = AnimatorConditionMode::Less;
        else if (mode == "equals") c.mode = AnimatorConditionMode::Equals;
        else if (mode == "notEqual") c.mode = AnimatorConditionMode::NotEqual;
        else p.Index(1).Fail("unknown mode \"" + mode + "\"");
        bool ok = false;
        // Triggers take "if"; bools also "ifNot"; floats "greater" and "less"; ints those two plus
        // "equals" and "notEqual". A new parameter type needs a case here, since `ok` starts false
        // and would reject all its conditions.
        switch (param.type) {
            case AnimatorParameterType::Trigger: ok = c.mode == AnimatorConditionMode::If; break;
            case AnimatorParameterType::Bool:
                ok = c.mode == AnimatorConditionMode::If || c.mode == AnimatorConditionMode::IfNot;
                break;
            case AnimatorParameterType::Float:
                ok = c.mode == AnimatorConditionMode::Greater || c.mode == AnimatorConditionMode::Less;
                break;
            case AnimatorParameterType::Int:
                ok = c.mode != AnimatorConditionMode::If && c.mode != AnimatorConditionMode::IfNot;
                break;
        }
        if (!ok)
            p.Index(1).Fail("mode \"" + mode + "\" does not apply to the " + AnimatorParameterTypeName(param.type) +
                            " parameter \"" + name + "\"");
        if (numeric) {
            if (j.size() < 3) p.Fail("a " + std::string(AnimatorParameterTypeName(param.type)) + " condition needs a threshold");
            // An int threshold has to be an integer in the file but is stored as a float, which
            // holds whole numbers exactly up to 16777216.
            c.threshold = param.type == AnimatorParameterType::Int ? static_cast<float>(Integer(j[2], p.Index(2)))
                                                                   : Number(j[2], p.Index(2));
        } else if (j.size() > 2) {
            p.Index(2).Fail("a " + std::string(AnimatorParameterTypeName(param.type)) + " condition has no threshold");
        }
        return c;
    }

    // Returns the bone's channel, adding one with both flags off if there is none. Channels are
    // only appended, so an index handed out earlier stays valid while the table grows.
    int Channel(const std::string& bone) {
        for (size_t i = 0; i < _c->channels.size(); ++i)
            if (_c->channels[i].bone == bone) return static_cast<int>(i);
        _c->channels.push_back({bone, false, false});
        return static_cast<int>(_c->channels.size() - 1);
    }

    // Gives the bones of all clips one shared numbering, then marks which channels carry rotation
    // and position. The order matters: tracks first, then the humanoid decision, then the human
    // bones, and masks last, when the channel count is final.
    void BuildChannels(const json& layersJson, const JsonPath& p) {
        for (AnimatorLayer& layer : _c->layers)
            for (AnimatorState& s : layer.states)
                for (AnimatorMotion& m : s.motions) {
                    // Runs parallel to the clip's tracks. It sits in the motion because channel
                    // numbers differ between controllers. If a first clip tracks hips and spine
                    // and a second spine and arm, the channels are 0, 1, 2 and the second clip's
                    // list is {1, 2}.
                    m.channelOfTrack.clear();
                    for (const ClipTrack& t : m.clip->tracks) {
                        int ch = Channel(t.bone);
                        // The flags accumulate over clips: a bone rotated by one and moved by
                        // another ends up with both.
                        _c->channels[static_cast<size_t>(ch)].rotation |= !t.rotation.empty();
                        _c->channels[static_cast<size_t>(ch)].position |= !t.position.empty();
                        _c->humanoid |= HumanBoneFromName(t.bone).has_value();
                        m.channelOfTrack.push_back(ch);
                    }
                }
        // A mask naming a human bone makes the controller humanoid even if no clip animates one.
        // This has to be settled before the human bones are added, or the mask pass below wouldn't
        // find that bone. It also checks that each entry is a string.
        for (size_t i = 0; i < layersJson.size(); ++i)
            if (const json* mask = Find(layersJson[i], "mask")) {
                JsonPath mp = p.Index(i).Key("mask");
                ExpectArray(*mask, mp);
                for (size_t k = 0; k < mask->size(); ++k)
                    if (HumanBoneFromName(String((*mask)[k], mp.Index(k)))) _c->humanoid = true;
            }
        // Humanoid bones are always written, so that corrections made after the animation
        // (inverse kinematics) never outlive the frame they were made in.
        if (_c->humanoid)
            for (int b = 0; b < kHumanBoneCount; ++b) {
                // A human bone already used by a clip keeps its channel; the others are appended
                // after the clip channels.
                int ch = Channel(HumanBoneName(static_cast<HumanBodyBones>(b)));
                _c->channels[static_cast<size_t>(ch)].rotation = true;
                _c->channels[static_cast<size_t>(ch)].position = true;
            }
        for (size_t i = 0; i < layersJson.size(); ++i) {
            const json* mask = Find(layersJson[i], "mask");
            // A layer without the key keeps its mask as constructed, which differs from an empty
            // list: that one gives a mask of zeros.
            if (!mask) continue;
            JsonPath mp = p.Index(i).Key("mask");
            AnimatorLayer& layer = _c->layers[i];
            // One entry per channel, all zero until named. With three channels and a mask naming
            // the second, the result is {0, 1, 0}; naming a bone twice changes nothing.
            layer.mask.assign(_c->channels.size(), 0);
            for (size_t k = 0; k < mask->size(); ++k) {
                // Converts directly because the earlier pass over the masks has already checked
                // the type.
                std::string bone = (*mask)[k].get<std::string>();
                int ch = -1;
                // Searches by hand because Channel would add an unknown name as a new channel,
                // hiding the error and making the table longer than the masks already sized.
                for (size_t c = 0; c < _c->channels.size(); ++c)
                    if (_c->channels[c].bone == bone) ch = static_cast<int>(c);
                if (ch < 0) mp.Index(k).Fail("no clip animates the bone \"" + bone + "\"");
                layer.mask[static_cast<size_t>(ch)] = 1;
            }
        }
    }

    // Both are references, so the strings must outlive the parser. Parse satisfies this by using
    // it as a temporary within one expression.
    const std::string& _source;
    const std::string& _baseDir;
    std::shared_ptr<AnimatorController> _c;
};

}  // namespace

// On failure returns null with a one-line message in `error`; on success `error` is left
// untouched, so test the pointer, not the string. Only AssetError is caught here; other exceptions
// pass through. The result isn't cached.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view text, const std::string& source,
                                                                    const std::string& baseDir, std::string& error) {
    try {
        json j = ParseText(text, source);
        return ControllerParser(source, baseDir).Parse(j);
    } catch (const AssetError& e) {
        error = jsonfile::OneLine(e.message);
        return nullptr;
    }
}

// The cache key is the path as given, so two spellings of one file produce two controllers with
// different serials. Callers using the same spelling share one object.
std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path, std::string& error) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string text;
    if (!ReadFile(path, text)) {
        error = path + ": cannot read the file";
        return nullptr;
    }
    auto c = Parse(text, path, DirectoryOf(path), error);
    // Failures aren't remembered, so a later call reads the file again and can succeed once it has
    // been corrected.
    if (c) cache.emplace(path, c);
    return c;
}

// Drops only the cache's references; an animator holding a controller keeps it alive. A later Load
// builds a new object with a new serial, so indices remembered for the old one don't carry over.
// Clips are cleared too, so reloaded controllers don't pick up previously cached ones.
void AnimatorController::ClearCache() {
    Cache().clear();
    AnimationClip::ClearCache();
}

}  // namespace engine
