#pragma once
// TouchMovement: the on-screen floating joystick. A finger (on a touch platform) or the mouse
// (elsewhere) that goes down in the joystick's half of the screen, away from other interface
// elements, holds it; once it moves, its offset from the joystick's centre gives a digital
// direction, each axis -1, 0 or 1, which is delivered to the PlayerController every frame.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/ui/event_system.h"

class PlayerController;

class TouchMovement : public engine::Component, public engine::IPointerDownHandler {
public:
    static constexpr int32_t kMouseId = -1;
    static constexpr int32_t kNoTouch = -10;

    engine::Ref<PlayerController> Controller;
    engine::Ref<engine::GameObject> Control;    // the knob
    engine::Ref<engine::GameObject> Selection;  // marker under the finger
    engine::Ref<engine::GameObject> Center;     // marker at the joystick's centre
    float ScreenAreaSize = 0.5f;  // width of the strip where a touch may begin (screen widths)
    float CenterDistance = 0.1f;  // farthest the centre stays from the finger (screen heights)
    float CancelDistance = 0.05f; // dead zone of each axis (screen heights)

    engine::Vector2 Delta() const { return _delta; }

    void Update() override;
    void OnPointerDown(const engine::PointerEventData& data) override;

    // Offers one pointer (a finger, or the mouse as kMouseId) to the joystick; returns whether
    // the joystick took it this frame.
    bool process(int32_t id, engine::Vector2 position, engine::Vector2 motion, bool wasPressed, bool canBegin);
    // Whether a screen point lies in the strip on the joystick's side where a touch may begin.
    bool isInside(engine::Vector2 position) const;
    // Updates the direction from an offset (or a first motion) and drags the centre after the
    // finger when it is farther away than CenterDistance.
    void setDelta(engine::Vector2 d);

private:
    REFLECTED_FRIEND;
    // The widget's own position, in screen pixels.
    engine::Vector2 widgetPosition() const;
    void updateVisuals();

    engine::Vector2 _delta{0, 0};
    engine::Vector2 _center{0, 0};
    bool _isPressed = false;
    bool _isActive = false;
    engine::Vector2 _pixel{0, 0};
    int32_t _touchId = kNoTouch;
    engine::Vector2 _previousMousePosition{0, 0};
    bool _previousMouseDown = false;
};
