/*
 * Plays the part of an ad service on a clock, with delays, load results and rewards taken from a
 * JSON configuration. Calls from the game change the state of a slot, a view or the one
 * full-screen ad, and queue notifications instead of running callbacks. Tick moves the countdowns
 * forward, finishes what is due and then delivers the queue, so nothing progresses or is reported
 * unless Tick is called.
 */
#include "engine/platform/ads_simulated.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace engine {
using Json = nlohmann::json;

namespace {

// Indexed by the AdKind value, so the order must follow the enum: the parser stores the section of
// key i in `kinds[i]`.
constexpr const char* kKindKeys[kAdKindCount] = {"interstitial", "rewarded", "appOpen", "banner", "mrec"};

// A finite, non-negative number of seconds (a day at most).
std::string ReadSeconds(const Json& obj, const char* key, const std::string& where, float& out) {
    // An absent key is no error: `out` keeps the value it came with. An empty string means success
    // throughout the parser.
    if (!obj.contains(key)) return {};
    const Json& v = obj[key];
    if (!v.is_number()) return where + key + ": expected a number of seconds";
    double d = v.get<double>();
    if (!std::isfinite(d) || d < 0 || d > 86400) return where + key + ": expected seconds from 0 to 86400";
    out = static_cast<float>(d);
    return {};
}

// Fills `out` piece by piece, so a failure can leave it half changed; the caller passes a part of
// its working copy. `where` is the path prefix with its final dot, such as "banner.".
std::string ReadBehaviour(const Json& obj, const std::string& where, SimulatedAdBehaviour& out) {
    // Drops the final dot: "banner." gives "banner: expected an object".
    if (!obj.is_object()) return where.substr(0, where.size() - 1) + ": expected an object";
    for (auto& [k, v] : obj.items())
        if (k != "loadDelay" && k != "results" && k != "duration")
            return where + k + ": unknown key (valid: loadDelay, results, duration)";
    if (auto e = ReadSeconds(obj, "loadDelay", where, out.loadDelay); !e.empty()) return e;
    if (auto e = ReadSeconds(obj, "duration", where, out.duration); !e.empty()) return e;
    if (obj.contains("results")) {
        const Json& r = obj["results"];
        if (!r.is_array()) return where + "results: expected a list of \"fill\" or error names";
        // A given list replaces the earlier one instead of adding to it, and an empty list is
        // accepted.
        out.results.clear();
        for (size_t i = 0; i < r.size(); ++i) {
            std::string at = where + "results[" + std::to_string(i) + "]";
            if (!r[i].is_string()) return at + ": expected \"fill\" or an error name";
            std::string s = r[i].get<std::string>();
            AdError e;
            if (s != "fill" && !AdErrorFromName(s, e))
                return at + ": unknown result \"" + s +
                       "\" (valid: fill, NoFill, NetworkError, NetworkTimeout, InternalError, Unspecified)";
            out.results.push_back(s);
        }
    }
    return {};
}

}  // namespace

std::string ParseSimulatedAdConfig(std::string_view jsonText, SimulatedAdConfig& out) {
    // With exceptions turned off, a syntax error comes back as a discarded value.
    Json doc = Json::parse(jsonText, nullptr, false);
    if (doc.is_discarded()) return "not valid JSON";
    if (!doc.is_object()) return "expected an object";
    // Work on a copy, so `out` changes only when the whole text is accepted. Keys that are absent
    // keep the values `out` had on entry.
    SimulatedAdConfig c = out;
    for (auto& [k, v] : doc.items()) {
        bool known = k == "initDelay" || k == "reward";
        for (const char* kk : kKindKeys) known = known || k == kk;
        if (!known) return k + ": unknown key (valid: initDelay, reward, interstitial, rewarded, appOpen, banner, mrec)";
    }
    if (auto e = ReadSeconds(doc, "initDelay", "", c.initDelay); !e.empty()) return e;
    if (doc.contains("reward")) {
        const Json& r = doc["reward"];
        if (!r.is_object()) return "reward: expected an object";
        if (r.contains("label")) {
            if (!r["label"].is_string()) return "reward.label: expected a string";
            c.reward.label = r["label"].get<std::string>();
        }
        if (r.contains("amount")) {
            // A number written as 5.0 is refused too, since the parser stores it as floating
            // point.
            if (!r["amount"].is_number_integer() || r["amount"].get<int64_t>() < 0 ||
                r["amount"].get<int64_t>() > 1000000)
                return "reward.amount: expected a whole number from 0 to 1000000";
            c.reward.amount = r["amount"].get<int>();
        }
    }
    for (int i = 0; i < kAdKindCount; ++i)
        if (doc.contains(kKindKeys[i]))
            if (auto e = ReadBehaviour(doc[kKindKeys[i]], std::string(kKindKeys[i]) + ".", c.kinds[i]); !e.empty())
                return e;
    out = std::move(c);
    return {};
}

SimulatedAdMediation::SimulatedAdMediation(SimulatedAdConfig config) : _config(std::move(config)) {}

// Even with a delay of 0 the callback waits for a Tick. A call during the countdown starts it
// again and replaces the callback.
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

void SimulatedAdMediation::StartLoad(AdKind kind, const std::string& adUnitId) {
    Slot& s = slot(kind);
    s.requests++;
    if (s.loading) return;  // one load at a time per kind; its result answers both requests
    // The ad is already there: report it again without a new load or a step in the results list.
    // Views never set `ready`, so they don't take this path.
    if (s.ready && s.adUnitId == adUnitId) {
        Queue([this, kind, adUnitId] {
            if (auto& f = On(kind).loaded) f(adUnitId);
        });
        return;
    }
    // A ready ad of another unit is given up here, as a slot holds one ad.
    s.adUnitId = adUnitId;
    s.ready = false;
    s.loading = true;
    s.remaining = _config[kind].loadDelay;
}

// Empty means the load fills. The index is held at the last entry, which therefore repeats: with
// NoFill, fill, load 0 fails and loads 1, 2 and later succeed. An empty list always fills.
std::optional<AdError> SimulatedAdMediation::NextResult(AdKind kind, int index) const {
    const auto& results = _config[kind].results;
    if (results.empty()) return std::nullopt;
    const std::string& r = results[static_cast<size_t>(std::min<int>(index, static_cast<int>(results.size()) - 1))];
    if (r == "fill") return std::nullopt;
    AdError e = AdError::Unspecified;
    AdErrorFromName(r, e);
    return e;
}

void SimulatedAdMediation::FinishLoad(AdKind kind) {
    Slot& s = slot(kind);
    s.loading = false;
    // Counts finished loads per kind, not per ad unit, so units of one kind share the progress
    // through the list.
    std::optional<AdError> err = NextResult(kind, s.completed++);
    // Copied because the slot may be loading another unit by the time the notification is
    // delivered.
    std::string unit = s.adUnitId;
    if (IsView(kind)) viewRef(kind).loaded = !err;
    else s.ready = !err;
    if (err) {
        AdError e = *err;
        Queue([this, kind, unit, e] {
            // The callback is looked up at delivery, so a subscription made after queueing still
            // counts.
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

void SimulatedAdMediation::Show(AdKind kind, const std::string& adUnitId) {
    auto fail = [&](AdError e) {
        Queue([this, kind, adUnitId, e] {
            if (auto& f = On(kind).displayFailed) f(adUnitId, e);
        });
    };
    if (IsView(kind)) return;
    // Tested before readiness, so a refused show doesn't use up a loaded ad.
    if (_showing) return fail(AdError::AlreadyShowing);
    if (!IsReady(kind, adUnitId)) return fail(AdError::NotReady);
    // Showing consumes the ad; another load is needed before the next show of this kind.
    slot(kind).ready = false;
    _showing = FullScreen{kind, adUnitId, 0, _config[kind].duration};
    Queue([this, kind, adUnitId] {
        if (auto& f = On(kind).displayed) f(adUnitId);
    });
}

// A rewarded ad may be closed early, at the cost of its reward; other kinds must run their full
// duration. With a duration of 30, at 10 seconds a rewarded ad can close and an interstitial
// can't.
bool SimulatedAdMediation::CanClose() const {
    if (!_showing) return false;
    return _showing->kind == AdKind::Rewarded || _showing->elapsed >= _showing->duration;
}

void SimulatedAdMediation::Close() {
    if (!CanClose()) return;
    // Copied before the reset, since the notifications below still need its kind, unit and times.
    FullScreen shown = *_showing;
    _showing.reset();
    if (shown.kind == AdKind::Rewarded && shown.elapsed >= shown.duration) {
        AdReward reward = _config.reward;
        // Queued ahead of `hidden`, so the game learns of the reward before it hears that the ad
        // is gone.
        Queue([this, shown, reward] {
            if (auto& f = On(AdKind::Rewarded).rewardReceived) f(shown.adUnitId, reward);
        });
    }
    Queue([this, shown] {
        if (auto& f = On(shown.kind).hidden) f(shown.adUnitId);
    });
}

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
    // A view can be shown before its load finishes, but until an ad has loaded there is nothing to
    // click.
    if (!v.visible || !v.loaded) return;
    std::string unit = v.adUnitId;
    Queue([this, kind, unit] {
        if (auto& f = On(kind).clicked) f(unit);
    });
}

void SimulatedAdMediation::CreateView(AdKind kind, const std::string& adUnitId, AdViewPosition position) {
    if (!IsView(kind)) return;
    View& v = viewRef(kind);
    v.created = true;
    v.adUnitId = adUnitId;
    v.position = position;
    // Creating a view is what loads it; visibility is left to ShowView and HideView.
    StartLoad(kind, adUnitId);
}

void SimulatedAdMediation::SetBannerBackgroundColor(const std::string& adUnitId, const Color& color) {
    View& v = viewRef(AdKind::Banner);
    // Ignored unless the banner exists under this very unit, so the colour must be set after
    // CreateView.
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
    // Every kind except Banner maps to the second entry, so check the kind first.
    return _views[kind == AdKind::Banner ? 0 : 1];
}

void SimulatedAdMediation::Tick(float dt) {
    // The negated test also catches NaN, which fails every comparison. A bad step counts as 0, and
    // the queue is still delivered.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
    if (_initializing) {
        _initRemaining -= dt;
        // A delay of 0.5 with steps of 0.2 ends in the third Tick.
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
        // Runs before the swap below, so the result is delivered in this same Tick.
        if (s.remaining <= 0) FinishLoad(static_cast<AdKind>(i));
    }
    if (_showing) _showing->elapsed += dt;

    // Notifications queued while these run are delivered in the next frame.
    _delivering.swap(_queue);
    // Callbacks may call Load, Show or Close, since new entries go to the other list. They must
    // not call Tick, whose swap would change the list being walked.
    for (auto& fn : _delivering) fn();
    _delivering.clear();
}

}  // namespace engine
