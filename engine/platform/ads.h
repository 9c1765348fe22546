#pragma once
// AdMediation: the game's interface to an advertising mediation service.
//
// Full-screen kinds (interstitial, rewarded, app-open) are loaded, tested for readiness and
// shown by ad unit; two views (a banner and a medium rectangle) are created at a screen
// position, then shown and hidden. What happens is reported through notifications that the
// game subscribes to per kind (`On(kind)`); they are queued and delivered on the main thread,
// in the frame step, by Tick: never from inside a call of the game.
//
// One mediation serves the process (Ads::mediation()); the desktop build installs the
// simulated one (ads_simulated.h). Nothing here reaches the network.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/math.h"

namespace engine {

enum class AdKind { Interstitial = 0, Rewarded = 1, AppOpen = 2, Banner = 3, MRec = 4 };
inline constexpr int kAdKindCount = 5;
const char* AdKindName(AdKind kind);

// Why a load or a show failed. Logged by name.
enum class AdError {
    Unspecified = -1,
    NoFill = 204,
    NetworkError = -1000,
    NetworkTimeout = -1001,
    InternalError = -5000,
    NotReady = -24,
    AlreadyShowing = -23,
};
const char* AdErrorName(AdError error);
// The error named `name` (one of AdErrorName's texts); false when there is none.
bool AdErrorFromName(std::string_view name, AdError& out);

enum class AdViewPosition { TopCenter, BottomCenter };

struct AdReward {
    std::string label = "coins";
    int amount = 1;
};

// The notifications of one kind. Unset slots are not called. Not every kind sends every one:
// rewards come only from rewarded ads, display notifications only from full-screen kinds.
struct AdCallbacks {
    std::function<void(const std::string& adUnitId)> loaded;
    std::function<void(const std::string& adUnitId, AdError)> loadFailed;
    std::function<void(const std::string& adUnitId)> displayed;
    std::function<void(const std::string& adUnitId, AdError)> displayFailed;
    std::function<void(const std::string& adUnitId)> clicked;
    std::function<void(const std::string& adUnitId)> hidden;
    std::function<void(const std::string& adUnitId, const AdReward&)> rewardReceived;
};

class AdMediation {
public:
    virtual ~AdMediation() = default;

    // Starts the service; `onInitialized` is delivered once it is ready.
    virtual void Initialize(std::function<void()> onInitialized) = 0;
    virtual bool isInitialized() const = 0;

    // Full-screen kinds.
    virtual void Load(AdKind kind, const std::string& adUnitId) = 0;
    virtual bool IsReady(AdKind kind, const std::string& adUnitId) const = 0;
    virtual void Show(AdKind kind, const std::string& adUnitId) = 0;

    // Views (Banner, MRec).
    virtual void CreateView(AdKind kind, const std::string& adUnitId, AdViewPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& adUnitId, const Color& color) = 0;
    virtual void ShowView(AdKind kind, const std::string& adUnitId) = 0;
    virtual void HideView(AdKind kind, const std::string& adUnitId) = 0;

    // Advances the service by `realDeltaTime` seconds and delivers the queued notifications.
    virtual void Tick(float realDeltaTime) = 0;

    AdCallbacks& On(AdKind kind) { return _callbacks[static_cast<int>(kind)]; }
    const AdCallbacks& callbacks(AdKind kind) const { return _callbacks[static_cast<int>(kind)]; }
    void ClearCallbacks() {
        for (auto& c : _callbacks) c = {};
    }

private:
    AdCallbacks _callbacks[kAdKindCount];
};

class Ads {
public:
    // The installed mediation, or null.
    static AdMediation* mediation();
    // Installs a mediation (replacing and destroying the previous one); null removes it.
    static void SetMediation(std::unique_ptr<AdMediation> mediation);
};

}  // namespace engine
