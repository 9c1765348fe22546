// settings.json: any text either is refused as a whole with one problem, or is read entry by
// entry with every bad entry named; each problem is one line naming the file. The simulated ad
// service then runs on what was read: loads, shows, views and their notifications.
#include "engine/platform/ads_simulated.h"
#include "fuzz/fuzz_support.h"
#include "src/game/game_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    GameSettings s;
    s.storePage = "kept";
    std::vector<std::string> problems;
    const bool read = GameSettings::Parse(fuzz::Text(data, size), "settings.json", s, problems);
    if (!read && (problems.size() != 1 || s.storePage != "kept")) abort();
    for (const std::string& p : problems)
        if (p.rfind("settings.json: ", 0) != 0 || p.find_first_of("\n\r") != std::string::npos) abort();
    if (!read) return 0;

    engine::SimulatedAdMediation ads(s.simulatedAds);
    int notifications = 0;
    for (int k = 0; k < engine::kAdKindCount; ++k) {
        engine::AdCallbacks& c = ads.On(static_cast<engine::AdKind>(k));
        c.loaded = [&](const std::string&) { ++notifications; };
        c.loadFailed = [&](const std::string&, engine::AdError) { ++notifications; };
        c.rewardReceived = [&](const std::string&, const engine::AdReward&) { ++notifications; };
    }
    ads.Initialize([] {});
    for (int k = 0; k < engine::kAdKindCount; ++k) {
        const auto kind = static_cast<engine::AdKind>(k);
        if (kind == engine::AdKind::Banner || kind == engine::AdKind::MRec) {
            ads.CreateView(kind, s.adUnits[k], engine::AdViewPosition::TopCenter);
            ads.ShowView(kind, s.adUnits[k]);
        } else {
            ads.Load(kind, s.adUnits[k]);
        }
    }
    // A day of simulated time in uneven steps, showing whatever is ready.
    for (int i = 0; i < 200; ++i) {
        ads.Tick(i % 7 == 0 ? 600.0f : 0.25f);
        for (int k = 0; k < 3; ++k) {
            const auto kind = static_cast<engine::AdKind>(k);
            if (!ads.showing() && ads.IsReady(kind, s.adUnits[k])) ads.Show(kind, s.adUnits[k]);
        }
        if (ads.showing() && ads.CanClose()) ads.Close();
    }
    return notifications >= 0 ? 0 : 1;
}
