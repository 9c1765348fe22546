#pragma once
// GameSettings: the build's configuration in assets/settings.json: the web pages the dialogs
// open, the ad unit of each advertisement kind and the behaviour of the desktop's simulated
// advertising service. Read once, on first use; a missing or unreadable file is reported and
// the built-in values are used; a bad entry is dropped with a warning naming file and key, and
// the others are kept.
#include <string>
#include <vector>

#include "engine/platform/ads_simulated.h"

struct GameSettings {
    static constexpr const char* kFile = "settings.json";

    std::string privacyPolicyPage;
    std::string developerPage;
    // The store's page address; the application's identifier is appended to it.
    std::string storePage;
    // Ad units by kind (Interstitial, Rewarded, AppOpen, Banner, MRec); empty when not set.
    std::string adUnits[engine::kAdKindCount];
    engine::SimulatedAdConfig simulatedAds;

    static const GameSettings& Get();
    // Reads a settings document into `out`. A document that cannot be read at all (not JSON,
    // nested too deep, not an object) leaves `out` as it was, adds its one problem and returns
    // false. Otherwise every usable entry is taken, and each bad one adds a line naming file
    // and key ("settings.json: pages.privacyPolicy: expected a string, got an integer") and
    // keeps its built-in value.
    static bool Parse(const std::string& text, const std::string& file, GameSettings& out,
                      std::vector<std::string>& problems);
    // Forgets the loaded settings (tests).
    static void Reset();
    // Replaces the settings (tests).
    static void Set(GameSettings s);
};
