/*
 * Reads the settings of a simulated ad service and plays that service out on a clock. A request
 * either starts a countdown or changes state at once, Tick runs the countdowns, and outcomes reach
 * the game through callbacks. No callback runs inside the request that caused it: it waits in
 * _queue as a closure until Tick delivers it, so handlers may call Load, Show or Close themselves.
 * Full-screen kinds share _showing, so one such ad is up at a time, while each kind has its own
 * load slot. Loads do not wait for initialization to finish.
 */
#include "engine/platform/ads_simulated.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/json_report.h"
#include "engine/core/log.h"

namespace engine {
using Json = nlohmann::json;

namespace {

// A key's position here becomes the index into SimulatedAdConfig::kinds, which is otherwise
// indexed by the value of AdKind, so the order must follow that enum.
constexpr const char* kKindKeys[kAdKindCount] = {"interstitial", "rewarded", "appOpen", "banner", "mrec"};

// Each reader takes one entry: on success it sets `out`, otherwise it returns the problem and
// leaves `out` as it was.

// A finite, non-negative number of seconds (a day at most).
std::string ReadSeconds(const Json& v, float& out) {
    if (!v.is_number()) return "expected a number of seconds, got " + jsonfile::Describe(v);
    double d = v.get<double>();
    // Tested as a double, before narrowing to float; both 0 and 86400 are accepted.
    if (!std::isfinite(d) || d < 0 || d > 86400) return "expected seconds from 0 to 86400";
    out = static_cast<float>(d);
    return {};
}

std::string ReadResults(const Json& r, std::vector<std::string>& out) {
    if (!r.is_array()) return "expected a list of \"fill\" or error names, got " + jsonfile::Describe(r);
    // Collected apart from `out`, so a bad entry late in the list leaves the earlier results in
    // force.
    std::vector<std::string> results;
    for (size_t i = 0; i < r.size(); ++i) {
        std::string at = "[";
        at += std::to_string(i);
        at += "]: ";
        if (!r[i].is_string()) return at + "expected \"fill\" or an error name, got " + jsonfile::Describe(r[i]);
        std::string name = r[i].get<std::string>();
        AdError e;
        // "fill" is tested first because it is not an error name; `e` only receives the lookup's
        // output, which is not needed here.
        if (name != "fill" && !AdErrorFromName(name, e)) {
            // Keeps the message short: a name of 100 bytes is quoted as its first 64 and three
            // dots.
            if (name.size() > 64) name = name.substr(0, 64) + "...";
            return at + "unknown result \"" + name +
                   "\" (valid: fill, NoFill, NetworkError, NetworkTimeout, InternalError, Unspecified)";
        }
        results.push_back(std::move(name));
    }
    out = std::move(results);
    return {};
}

struct Problems {
    std::vector<std::string>& list;
    void Add(const std::string& key, const std::string& problem) {
        // Results name their index right after the key ("results[1]: ...").
        list.push_back(jsonfile::OneLine(problem.rfind("[", 0) == 0 ? key + problem : key + ": " + problem));
    }
};

// A bad key is reported and skipped while its siblings still take effect, so `out` can end up
// partly updated.
void ReadBehaviour(const Json& obj, const std::string& where, SimulatedAdBehaviour& out, Problems& problems) {
    if (!obj.is_object()) {
        problems.Add(where, "expected an object, got " + jsonfile::Describe(obj));
        return;
    }
    for (auto& [k, v] : obj.items()) {
        std::string key = where + "." + k, problem;
        if (k == "loadDelay") problem = ReadSeconds(v, out.loadDelay);
        else if (k == "duration") problem = ReadSeconds(v, out.duration);
        else if (k == "results") problem = ReadResults(v, out.results);
        else problem = "unknown key " + jsonfile::ValidList({"loadDelay", "results", "duration"});
        if (!problem.empty()) problems.Add(key, problem);
    }
}

}  // namespace

void ReadSimulatedAdConfig(const nlohmann::json& doc, SimulatedAdConfig& out, std::vector<std::string>& problemList) {
    Problems problems{problemList};
    if (!doc.is_object()) {
        problemList.push_back("expected an object, got " + jsonfile::Describe(doc));
        return;
    }
    for (auto& [k, v] : doc.items()) {
        if (k == "initDelay") {
            if (auto e = ReadSeconds(v, out.initDelay); !e.empty()) problems.Add(k, e);
        } else if (k == "reward") {
            if (!v.is_object()) {
                problems.Add(k, "expected an object, got " + jsonfile::Describe(v));
                continue;
            }
            for (auto& [rk, rv] : v.items()) {
                if (rk == "label") {
                    if (rv.is_string()) out.reward.label = rv.get<std::string>();
                    else problems.Add("reward.label", "expected a string, got " + jsonfile::Describe(rv));
                } else if (rk == "amount") {
                    // is_number_integer turns down 5.0 as well as text. The range is tested in 64
                    // bits before narrowing: 4294967297 would otherwise become 1 as an int and
                    // pass.
                    if (rv.is_number_integer() && rv.get<int64_t>() >= 0 && rv.get<int64_t>() <= 1000000)
                        out.reward.amount = rv.get<int>();
                    else problems.Add("reward.amount", "expected a whole number from 0 to 1000000");
                } else {
                    problems.Add("reward." + rk, "unknown key " + jsonfile::ValidList({"label", "amount"}));
                }
            }
        } else {
            // Stays -1 when no kind has this key, which marks it as unknown.
            int kind = -1;
            for (int i = 0; i < kAdKindCount; ++i)
                if (k == kKindKeys[i]) kind = i;
            if (kind < 0) {
                problems.Add(k, "unknown key " + jsonfile::ValidList({"initDelay", "reward", "interstitial", "rewarded",
                                                                      "appOpen", "banner", "mrec"}));
                continue;
            }
            ReadBehaviour(v, k, out.kinds[kind], problems);
        }
    }
}

std::string ParseSimulatedAdConfig(std::string_view jsonText, SimulatedAdConfig& out) {
    Json doc;
    try {
        doc = jsonfile::Parse(jsonText, "");
    } catch (const jsonfile::ParseFailure& f) {
        return f.problem;
    }
    // Starts from the caller's values, so omitted keys keep them, and works on a copy because
    // ReadSimulatedAdConfig applies the good entries even when others fail.
    SimulatedAdConfig c = out;
    std::vector<std::string> problems;
    ReadSimulatedAdConfig(doc, c, problems);
    // Reports one problem only. nlohmann::json keeps object keys sorted, so this is the first by
    // key, not by place in the text.
    if (!problems.empty()) return problems.front();
    out = std::move(c);
    return {};
}

SimulatedAdMediation::SimulatedAdMediation(SimulatedAdConfig config) : _config(std::move(config)) {}

// Calling this again during the countdown restarts it with the new callback; once initialized, the
// callback is simply queued for the next delivery.
void SimulatedAdMediation::Initialize(std::function<void()> onInitialized) {
    _onInitialized = std::move(onInitialized);
    if (_initialized) {
        Queue([this] {
            if (_onInitialized) _onInitialized();
        });
        return;
    }
    _initializing = true;
    _initRemaining = _config.initDelay;
}

// Shared by Load and CreateView. Every call counts as a request, even one that joins a running
// load or finds the ad ready, so `requests` can exceed `completed`.
void SimulatedAdMediation::StartLoad(AdKind kind, const std::string& adUnitId) {
    Slot& s = slot(kind);
    s.requests++;
    if (s.loading) return;  // one load at a time per kind; its result answers both requests
    // Answered without a new load, so no entry of `results` is used up. Views never set `ready`
    // and therefore load again each time.
    if (s.ready && s.adUnitId == adUnitId) {
        Queue([this, kind, adUnitId] {
            if (auto& f = On(kind).loaded) f(adUnitId);
        });
        return;
    }
    // A kind holds one ad, so loading another unit gives up the one that was ready.
    s.adUnitId = adUnitId;
    s.ready = false;
    s.loading = true;
    s.remaining = _config[kind].loadDelay;
}

std::optional<AdError> SimulatedAdMediation::NextResult(AdKind kind, int index) const {
    const auto& results = _config[kind].results;
    if (results.empty()) return std::nullopt;
    // The index is clamped to the last entry: with {"NoFill", "fill"}, load 0 fails, load 1 fills,
    // and load 5 reads entry 1 and fills too.
    const std::string& r = results[static_cast<size_t>(std::min<int>(index, static_cast<int>(results.size()) - 1))];
    if (r == "fill") return std::nullopt;
    AdError e = AdError::Unspecified;
    AdErrorFromName(r, e);
    return e;
}

// State changes now and the callback is queued; since Tick calls this before delivering, the
// handler runs in the same Tick and already sees the new state.
void SimulatedAdMediation::FinishLoad(AdKind kind) {
    Slot& s = slot(kind);
    s.loading = false;
    std::optional<AdError> err = NextResult(kind, s.completed++);
    // Copied because an earlier handler in the same delivery may start another load and overwrite
    // the slot's unit.
    std::string unit = s.adUnitId;
    if (IsView(kind)) viewRef(kind).loaded = !err;
    else s.ready = !err;
    if (err) {
        AdError e = *err;
        Queue([this, kind, unit, e] {
            // The handler is looked up at delivery, not when queued, so one set in between is used
            // and an unset one is skipped.
            if (auto& f = On(kind).loadFailed) f(unit, e);
        });
    } else {
        Queue([this, kind, unit] {
            if (auto& f = On(kind).loaded) f(unit);
        });
    }
}

void SimulatedAdMediation::Load(AdKind kind, const std::string& adUnitId) {
    if (IsView(kind)) {
        Log::Warning("Ads: views load when they are created; Load(", AdKindName(kind), ") ignored");
        return;
    }
    StartLoad(kind, adUnitId);
}

bool SimulatedAdMediation::IsReady(AdKind kind, const std::string& adUnitId) const {
    if (IsView(kind)) return false;
    const Slot& s = _slots[static_cast<int>(kind)];
    return s.ready && s.adUnitId == adUnitId;
}

// An ad already on screen is reported ahead of a missing one, so AlreadyShowing wins when both
// apply.
void SimulatedAdMediation::Show(AdKind kind, const std::string& adUnitId) {
    auto fail = [&](AdError e) {
        Queue([this, kind, adUnitId, e] {
            if (auto& f = On(kind).displayFailed) f(adUnitId, e);
        });
    };
    if (IsView(kind)) return;
    if (_showing) return fail(AdError::AlreadyShowing);
    if (!IsReady(kind, adUnitId)) return fail(AdError::NotReady);
    // Showing uses the ad up: the next Show of this kind needs another finished load.
    slot(kind).ready = false;
    _showing = FullScreen{kind, adUnitId, 0, _config[kind].duration};
    Queue([this, kind, adUnitId] {
        if (auto& f = On(kind).displayed) f(adUnitId);
    });
}

bool SimulatedAdMediation::CanClose() const {
    if (!_showing) return false;
    // With a duration of 5, an interstitial at 4.9 seconds cannot be closed yet, but a rewarded ad
    // can.
    return _showing->kind == AdKind::Rewarded || _showing->elapsed >= _showing->duration;
}

void SimulatedAdMediation::Close() {
    if (!CanClose()) return;
    // Copied before the reset because the closures below still need its unit and times. A rewarded
    // ad closed at 3 of 5 seconds queues only `hidden`.
    FullScreen shown = *_showing;
    _showing.reset();
    if (shown.kind == AdKind::Rewarded && shown.elapsed >= shown.duration) {
        AdReward reward = _config.reward;
        Queue([this, shown, reward] {
            if (auto& f = On(AdKind::Rewarded).rewardReceived) f(shown.adUnitId, reward);
        });
    }
    Queue([this, shown] {
        if (auto& f = On(shown.kind).hidden) f(shown.adUnitId);
    });
}

// The ad stays up after a click and its time keeps running.
void SimulatedAdMediation::Click() {
    if (!_showing) return;
    AdKind kind = _showing->kind;
    std::string unit = _showing->adUnitId;
    Queue([this, kind, unit] {
        if (auto& f = On(kind).clicked) f(unit);
    });
}

void SimulatedAdMediation::ClickView(AdKind kind) {
    if (!IsView(kind)) return;
    const View& v = viewRef(kind);
    if (!v.visible || !v.loaded) return;
    std::string unit = v.adUnitId;
    Queue([this, kind, unit] {
        if (auto& f = On(kind).clicked) f(unit);
    });
}

// Leaves `visible` alone, so a first-time view stays hidden until ShowView, whether or not its
// load has finished.
void SimulatedAdMediation::CreateView(AdKind kind, const std::string& adUnitId, AdViewPosition position) {
    if (!IsView(kind)) return;
    View& v = viewRef(kind);
    v.created = true;
    v.adUnitId = adUnitId;
    v.position = position;
    StartLoad(kind, adUnitId);
}

void SimulatedAdMediation::SetBannerBackgroundColor(const std::string& adUnitId, const Color& color) {
    View& v = viewRef(AdKind::Banner);
    // A unit id other than the one the view was created with is ignored, as in ShowView and
    // HideView.
    if (v.created && v.adUnitId == adUnitId) v.background = color;
}

void SimulatedAdMediation::ShowView(AdKind kind, const std::string& adUnitId) {
    if (!IsView(kind)) return;
    View& v = viewRef(kind);
    if (v.created && v.adUnitId == adUnitId) v.visible = true;
}

void SimulatedAdMediation::HideView(AdKind kind, const std::string& adUnitId) {
    if (!IsView(kind)) return;
    View& v = viewRef(kind);
    if (v.created && v.adUnitId == adUnitId) v.visible = false;
}

const SimulatedAdMediation::View& SimulatedAdMediation::view(AdKind kind) const {
    return _views[kind == AdKind::Banner ? 0 : 1];
}

void SimulatedAdMediation::Tick(float dt) {
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
    // negative steps. Queued callbacks are still delivered.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    if (_initializing) {
        _initRemaining -= dt;
        // A delay of 0 therefore ends at the next Tick, even with a step of 0.
        if (_initRemaining <= 0) {
            _initializing = false;
            _initialized = true;
            Queue([this] {
                if (_onInitialized) _onInitialized();
            });
        }
    }
    for (int i = 0; i < kAdKindCount; ++i) {
        Slot& s = _slots[i];
        if (!s.loading) continue;
        s.remaining -= dt;
        if (s.remaining <= 0) FinishLoad(static_cast<AdKind>(i));
    }
    // Advanced before the callbacks run, so an ad shown from a handler starts at 0 and gains no
    // time from this step.
    if (_showing) _showing->elapsed += dt;

    // Notifications queued while these run are delivered in the next frame.
    _delivering.swap(_queue);
    // Handlers that queue more work push to _queue, not to the vector being walked, so the loop
    // stays valid. A handler must not call Tick, which would swap this vector away mid-loop.
    for (auto& fn : _delivering) fn();
    _delivering.clear();
}

}  // namespace engine
