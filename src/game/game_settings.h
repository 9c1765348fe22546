#pragma once
// GameSettings: the build's configuration in assets/settings.json: the web pages the dialogs
// open, the ad unit of each advertisement kind and the behaviour of the desktop's simulated
// advertising service. Read once, on first use; a missing file or a bad entry is reported
// (file and key) and the built-in values are used for what could not be read.
#include <string>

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
    // Parses a settings document; returns an empty string or the first problem
    // ("settings.json: pages.privacyPolicy: expected a string").
    static std::string Parse(const std::string& text, const std::string& file, GameSettings& out);
    // Forgets the loaded settings (tests).
    static void Reset();
    // Replaces the settings (tests).
    static void Set(GameSettings s);
};
