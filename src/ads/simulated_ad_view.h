#pragma once
// SimulatedAdView: draws the desktop's simulated advertising service over the game. A shown
// full-screen ad covers the window (catching every pointer, so the game's buttons below do not
// react) with its kind, its ad unit, a countdown and, once allowed, a close control; the
// banner and the medium rectangle sit at their places while shown. Presses go back to the
// service (close, click). The interface is built by code, under a top-most canvas of its own,
// on the object that carries the component.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

class SimulatedAdView : public engine::Component {
public:
    static constexpr int kSortingOrder = 30000;

    void Awake() override;
    void LateUpdate() override;

    // The parts, for tests and tapes.
    engine::GameObject* fullScreen() const { return _fullScreen.get(); }
    engine::Button* closeButton() const { return _close.get(); }
    engine::GameObject* banner() const { return _banner.get(); }
    engine::GameObject* mrec() const { return _mrec.get(); }
    const engine::Text* countdown() const { return _countdown.get(); }

private:
    REFLECTED_FRIEND;
    void Build();
    engine::Ref<engine::GameObject> _fullScreen, _banner, _mrec;
    engine::Ref<engine::Text> _title, _unit, _countdown, _bannerText, _mrecText;
    engine::Ref<engine::Image> _bannerImage;
    engine::Ref<engine::Button> _close;
};
