// The preferences as the game reads them: whatever prefs.json holds, the game scene starts,
// resumes from the saved checkpoint, pays coins, saves the next checkpoint and restarts after
// a death; every number it reads lands in its range, analytics name checkpoints from 1 up, and
// nothing overflows (the sanitizers abort on a signed overflow).
#include <fstream>
#include <limits>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/platform/analytics.h"
#include "engine/platform/prefs.h"
#include "fuzz/fuzz_support.h"
#include "src/ads/ad_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "src/level/checkpoint.h"
#include "src/level/hazards.h"
#include "src/motor/characters.h"

namespace {
// Checks the number at the end of every checkpoint event: "checkpointstart7", "levelfailed_7".
struct CheckingAnalytics : engine::AnalyticsSink {
    static void Check(std::string_view text) {
        size_t digits = text.find_last_not_of("0123456789");
        std::string_view n = text.substr(digits == std::string_view::npos ? 0 : digits + 1);
        if (n.empty()) return;
        if (n.size() > 10) abort();
        const long long v = std::stoll(std::string(n));
        if (v < 1 || v > static_cast<long long>(UIController::kMaxCheckpoint) + 2) abort();
    }
    void CustomEvent(std::string_view name) override { Check(name); }
    void ProgressionEvent(engine::ProgressionStatus, std::string_view, std::string_view second) override { Check(second); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshPrefs(data, size);
    fuzz::ResetWorld();
    Characters::Reset();
    UIController::ResetStatics();
    PopUp::ResetStatics();
    AdManager::ResetStatics();
    engine::Analytics::SetSink(std::make_unique<CheckingAnalytics>());

    const int saved = UIController::SavedCheckpoint();
    const int coins = UIController::Coins();
    const float sound = UIController::SoundVolume();
    if (saved < 0 || saved > UIController::kMaxCheckpoint || coins < 0 || !(sound >= 0 && sound <= 1)) abort();
    UIController::AddCoins(100);
    const int paid = engine::Prefs::GetInt(UIController::kCoins, -1);
    if (paid < coins || (coins <= std::numeric_limits<int>::max() - 100 && paid != coins + 100)) abort();
    {
        engine::Scene scene;
        scene.MakeActive();
        engine::SceneManager::SetBuildList({"scenes/loading.json", "scenes/game.json"});
        engine::SceneLoader::InstallAsLoader(scene);
        if (!engine::SceneLoader::LoadScene(scene, "scenes/game.json")) abort();
        for (int i = 0; i < 5; ++i) scene.Step(1.0 / 30);
        if (UIController* ui = UIController::Instance) {
            ui->ResumeGame();
            ui->RewardedVideoMethod();
        }
        for (int i = 0; i < 60; ++i) scene.Step(1.0 / 30);  // the fades into play
        if (CheckPointManager* m = CheckPointManager::Instance) m->saveCheckPoint(saved);
        if (UIController* ui = UIController::Instance) {
            ui->SavedPoint = UIController::SavedCheckpoint();
            ui->ShowInterstitial(false);
        }
        std::vector<ResetOnDeath*> resets;
        scene.FindObjectsOfType(resets);
        for (ResetOnDeath* r : resets) r->Die();
        for (int i = 0; i < 5 * 30; ++i) scene.Step(1.0 / 30);  // past the restart's delay and reload
        scene.Clear();
    }
    engine::Analytics::SetSink(nullptr);
    UIController::ResetStatics();
    PopUp::ResetStatics();
    AdManager::ResetStatics();
    GameSettings::Reset();
    Characters::Reset();
    return 0;
}
