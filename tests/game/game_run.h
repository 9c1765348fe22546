#pragma once
// Whole runs of the program in-process (tests/support/run_app.h), with the game's process-wide
// state put back afterwards, so one test's run does not leak into the next.
#include <string>
#include <vector>

#include "engine/platform/ads.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "tests/support/run_app.h"

namespace engine::test {

inline void ResetGame() {
    Prefs::ResetForTests();
    Analytics::SetSink(nullptr);
    Ads::SetMediation(nullptr);
    Application::Reset();
    UIController::ResetStatics();
    PopUp::ResetStatics();
    AdManager::ResetStatics();
    GameSettings::Reset();
    Paths::SetDataDirOverride({});
}

// Runs the program with `args` (without its name) and resets the game's state; its exit code.
inline int RunGame(std::vector<std::string> args) {
    const int rc = RunPlatformer(std::move(args));
    ResetGame();
    return rc;
}

}  // namespace engine::test
