/*
 * Each Update lets at most one pointer hold the stick, turns its position into a digital direction
 * and hands that to the PlayerController. process decides whether a pointer starts or continues
 * the hold, setDelta derives the direction and drags the centre along, and updateVisuals places
 * the markers. A hold has two stages: _isPressed once a pointer is accepted, _isActive once it has
 * moved enough to steer. OnPointerDown can also start a hold, which the next Update then
 * continues.
 */
#include "src/input/touch_movement.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/ui/rect_transform.h"
#include "src/input/player_controller.h"

using engine::Input;
using engine::Vector2;

namespace {
// A pointer must travel farther than this within one frame for the joystick to start steering.
constexpr float kStartMotion = 1.0f;

// Puts an interface object (or a plain one, keeping its depth) at a screen point.
void MoveTo(engine::GameObject* g, Vector2 p) {
    if (!g) return;
    if (auto* rt = g->GetComponent<engine::RectTransform>()) {
        rt->SetPosition(p);
        return;
    }
    engine::Transform& t = g->transform();
    t.SetPosition(engine::Vector3(p.x, p.y, t.position().z));
}

void Show(engine::GameObject* g, bool shown) {
    if (g && g->activeSelf() != shown) g->SetActive(shown);
}
}  // namespace

Vector2 TouchMovement::widgetPosition() const {
    if (auto* rt = GetComponent<engine::RectTransform>()) return rt->position();
    const engine::Vector3 p = transform().position();
    return {p.x, p.y};
}

void TouchMovement::Update() {
    // The hold has to be confirmed by process in every step. A pointer that is no longer reported
    // therefore ends it without a release event.
    const bool wasPressed = _isPressed;
    _isPressed = false;
    // The centre rests on the widget while the stick is free; during a hold setDelta moves it.
    if (!wasPressed) _center = widgetPosition();

    const Vector2 mouse = Input::mousePosition();
    const Vector2 mouseMotion = mouse - _previousMousePosition;
    const bool mouseWasDown = _previousMouseDown;
    // Updated on every platform and in every step, after the old values were used, so that a new
    // press sees one frame's motion only.
    _previousMousePosition = mouse;
    _previousMouseDown = Input::GetMouseButton(0);

    int32_t accepted = kNoTouch;
    if (engine::Application::isMobilePlatform()) {
        for (int i = 0; i < Input::touchCount(); ++i) {
            const engine::Touch& touch = Input::GetTouch(i);
            if (process(touch.fingerId, touch.position, touch.deltaPosition, wasPressed,
                        touch.phase == engine::TouchPhase::Began)) {
                accepted = touch.fingerId;
                break;
            }
        }
    } else if (Input::GetMouseButton(0)) {
        // The mouse has no Began phase, so a press is new when the button was up in the previous
        // step.
        if (process(kMouseId, mouse, mouseMotion, wasPressed, !mouseWasDown)) accepted = kMouseId;
    }
    _touchId = accepted;

    if (!_isPressed) {
        _isActive = false;
        _delta = Vector2(0, 0);
    }
    updateVisuals();

    if (PlayerController* controller = Controller.get()) {
        if (_delta != Vector2(0, 0)) {
            controller->HasMovement = true;
            controller->Movement = _delta;
        } else {
            // Movement keeps its old value; PlayerController reads it only while HasMovement is
            // true.
            controller->HasMovement = false;
        }
    }
}

void TouchMovement::updateVisuals() {
    if (_isPressed && _isActive) {
        MoveTo(Control.get(), _pixel);
        MoveTo(Selection.get(), _pixel);
        MoveTo(Center.get(), _center);
        Show(Selection.get(), true);
        Show(Center.get(), true);
    } else {
        MoveTo(Control.get(), widgetPosition());
        Show(Selection.get(), false);
        Show(Center.get(), false);
    }
}

bool TouchMovement::process(int32_t id, Vector2 position, Vector2 motion, bool wasPressed, bool canBegin) {
    // While one pointer holds the stick, another id can neither continue nor begin. The area is
    // tested only at the start, so a held finger may leave the strip.
    const bool continues = wasPressed && id == _touchId;
    const bool begins = canBegin && !wasPressed && !engine::EventSystem::IsPointerOverGameObject(id) &&
                        isInside(position);
    if (!continues && !begins) return false;

    // Once steering, the offset from the centre counts. Before that a single frame's motion has to
    // exceed kStartMotion, and that motion gives the first direction. A resting finger is still
    // accepted and keeps the hold.
    if (_isActive) {
        _pixel = position;
        setDelta(position - _center);
    } else if (glm::length(motion) > kStartMotion) {
        _isActive = true;
        _pixel = position;
        setDelta(motion);
    }
    _isPressed = true;
    return true;
}

// The widget's own side picks the strip. With ScreenAreaSize 0.5 and 1000 pixels of width, a
// widget on the left accepts x up to 500, one on the right x from 500.
bool TouchMovement::isInside(Vector2 position) const {
    const float w = static_cast<float>(engine::Screen::width());
    const float strip = ScreenAreaSize * w;
    if (widgetPosition().x < w / 2) return position.x <= strip;
    return position.x >= w - strip;
}

// Reads _pixel, so callers set it first. Example with a dead zone of 50 pixels and a radius of
// 100: an offset of (200, 30) gives the direction (1, 0), and the centre moves to 100 pixels left
// of the finger at the finger's height. Going back 150 pixels then brings the offset to the edge
// of the dead zone on the other side, and any farther turns the direction to -1.
void TouchMovement::setDelta(Vector2 d) {
    const float h = static_cast<float>(engine::Screen::height());
    const float c = CancelDistance * h;
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] < -c) _delta[axis] = -1;
        else if (d[axis] > c) _delta[axis] = 1;
        else {
            _delta[axis] = 0;
            d[axis] = 0;
        }
    }
    const float r = CenterDistance * h;
    const float length = glm::length(d);
    if (length > r) _center = _pixel - d / length * r;
}

void TouchMovement::OnPointerDown(const engine::PointerEventData& data) {
    // A press on the widget itself: the event system reports it as over the interface, so
    // the frame step would not let it begin.
    if (_isPressed || !isInside(data.position)) return;
    // The id stored below has to equal the one Update passes to process, or the hold ends at the
    // next step.
    _isPressed = true;
    _isActive = false;
    _touchId = data.pointerId;
    if (glm::length(data.delta) > kStartMotion) {
        _isActive = true;
        _pixel = data.position;
        setDelta(data.delta);
    }
}

REFLECT_COMPONENT(TouchMovement) {
    t.Doc("The on-screen floating joystick: a finger (or the mouse) going down in its half of the screen holds it; its offset gives a digital direction to the PlayerController.");
    t.Field("Controller", &TouchMovement::Controller, "the PlayerController fed");
    t.Field("Control", &TouchMovement::Control, "the knob");
    t.Field("Selection", &TouchMovement::Selection, "marker under the finger");
    t.Field("Center", &TouchMovement::Center, "marker at the joystick's centre");
    t.Field("ScreenAreaSize", &TouchMovement::ScreenAreaSize, "width of the strip where a touch may begin, screen widths (0.5: its half)");
    t.Field("CenterDistance", &TouchMovement::CenterDistance, "farthest the centre stays from the finger, screen heights");
    t.Field("CancelDistance", &TouchMovement::CancelDistance, "dead zone of each axis, screen heights");
    t.State("_delta", &TouchMovement::_delta);
    t.State("_center", &TouchMovement::_center);
    t.State("_isPressed", &TouchMovement::_isPressed);
    t.State("_isActive", &TouchMovement::_isActive);
    t.State("_pixel", &TouchMovement::_pixel);
    t.State("_touchId", &TouchMovement::_touchId);
    t.State("_previousMousePosition", &TouchMovement::_previousMousePosition);
    t.State("_previousMouseDown", &TouchMovement::_previousMouseDown);
}
