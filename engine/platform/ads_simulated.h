#pragma once
// SimulatedAdMediation: the desktop stand-in for the advertising service. Nothing leaves the
// process: a load succeeds or fails after a configured delay with a configured result, a shown
// full-screen ad runs for a configured time, views keep their place, colour and visibility.
// The game draws what it shows (the full-screen overlay with its countdown and close control,
// the banner and the medium rectangle) from the state queried here and reports the player's
// presses back through Close and Click.
//
// Time runs on Tick's real time, so a headless run at a fixed frame rate is deterministic.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/ads.h"

namespace engine {

struct SimulatedAdBehaviour {
    // Seconds from a load request (or the creation of a view) to its result.
    float loadDelay = 1;
    // The result of each load in turn: "fill" or an error name (AdErrorName); after the last
    // entry the last one repeats; empty: every load fills.
    std::vector<std::string> results;
    // Full-screen kinds: seconds the ad runs. An interstitial or app-open ad can be closed once
    // it has run this long; a rewarded ad can be closed at any time but grants its reward only
    // when it ran this long.
    float duration = 5;
};

struct SimulatedAdConfig {
    float initDelay = 0.5f;
    AdReward reward;
    SimulatedAdBehaviour kinds[kAdKindCount];

    SimulatedAdBehaviour& operator[](AdKind k) { return kinds[static_cast<int>(k)]; }
    const SimulatedAdBehaviour& operator[](AdKind k) const { return kinds[static_cast<int>(k)]; }
};

// Reads a configuration object:
//   {"initDelay": 0.5, "reward": {"label": "coins", "amount": 100},
//    "interstitial": {"loadDelay": 1, "results": ["NoFill", "fill"], "duration": 3},
//    "rewarded": {...}, "appOpen": {...}, "banner": {...}, "mrec": {...}}
// Every key is optional. Returns an empty string, or what is wrong ("interstitial.results[1]:
// unknown result \"x\"..."); `out` is changed only on success.
std::string ParseSimulatedAdConfig(std::string_view jsonText, SimulatedAdConfig& out);
// Reads a parsed configuration entry by entry: every usable entry goes into `out`, and each
// one that is not adds a line ("rewarded.duration: expected seconds from 0 to 86400") to
// `problems` and leaves its value as it was.
void ReadSimulatedAdConfig(const nlohmann::json& doc, SimulatedAdConfig& out, std::vector<std::string>& problems);

class SimulatedAdMediation : public AdMediation {
public:
    explicit SimulatedAdMediation(SimulatedAdConfig config = {});

    void Initialize(std::function<void()> onInitialized) override;
    bool isInitialized() const override { return _initialized; }
    void Load(AdKind kind, const std::string& adUnitId) override;
    bool IsReady(AdKind kind, const std::string& adUnitId) const override;
    void Show(AdKind kind, const std::string& adUnitId) override;
    void CreateView(AdKind kind, const std::string& adUnitId, AdViewPosition position) override;
    void SetBannerBackgroundColor(const std::string& adUnitId, const Color& color) override;
    void ShowView(AdKind kind, const std::string& adUnitId) override;
    void HideView(AdKind kind, const std::string& adUnitId) override;
    void Tick(float realDeltaTime) override;

    // --- what the player sees, and the player's presses -------------------------------------
    struct FullScreen {
        AdKind kind = AdKind::Interstitial;
        std::string adUnitId;
        float elapsed = 0;
        float duration = 0;
    };
    // The full-screen ad on screen, or null.
    const FullScreen* showing() const { return _showing ? &*_showing : nullptr; }
    // Whether the close control is offered now.
    bool CanClose() const;
    // Closes the ad on screen (when CanClose): a rewarded ad that ran to its end grants its
    // reward first; then it is hidden.
    void Close();
    // A press on the ad on screen, or on a shown view.
    void Click();
    void ClickView(AdKind kind);

    struct View {
        bool created = false;
        bool loaded = false;
        bool visible = false;
        std::string adUnitId;
        AdViewPosition position = AdViewPosition::TopCenter;
        Color background = Color::Clear();
    };
    const View& view(AdKind kind) const;

    // Counts for tests and diagnostics: loads requested per kind.
    int loadRequests(AdKind kind) const { return _slots[static_cast<int>(kind)].requests; }
    const SimulatedAdConfig& config() const { return _config; }

private:
    struct Slot {
        std::string adUnitId;
        bool loading = false;
        bool ready = false;
        float remaining = 0;
        int requests = 0;   // loads requested
        int completed = 0;  // loads finished (index into the results)
    };
    static bool IsView(AdKind kind) { return kind == AdKind::Banner || kind == AdKind::MRec; }
    Slot& slot(AdKind k) { return _slots[static_cast<int>(k)]; }
    View& viewRef(AdKind k) { return _views[k == AdKind::Banner ? 0 : 1]; }
    void StartLoad(AdKind kind, const std::string& adUnitId);
    void FinishLoad(AdKind kind);
    // The result of the next load of `kind`: nullopt fills.
    std::optional<AdError> NextResult(AdKind kind, int index) const;
    void Queue(std::function<void()> fn) { _queue.push_back(std::move(fn)); }

    SimulatedAdConfig _config;
    bool _initialized = false;
    bool _initializing = false;
    float _initRemaining = 0;
    std::function<void()> _onInitialized;
    Slot _slots[kAdKindCount];
    View _views[2];
    std::optional<FullScreen> _showing;
    std::vector<std::function<void()>> _queue, _delivering;
};

}  // namespace engine
