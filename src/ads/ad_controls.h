#pragma once
// AdControls: scene glue for buttons that act on the ad manager. The manager is the single
// instance that survives scene loads (a copy in a reloaded scene removes itself), so buttons
// reach it through this component rather than by a reference into the scene.
#include "engine/core/component.h"

class AdControls : public engine::Component {
public:
    void ToggleBannerVisibility();
    void HideBannerAd();
    void ToggleMRecVisibility();

private:
    REFLECTED_FRIEND;
};
