#pragma once
// Interactive elements: Button and Slider.
#include "engine/core/event_list.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

class RectTransform;

// An element the player presses. It reacts only while interactable: its own flag, enabled on
// an active object, and every canvas group above it interactable. Its target graphic (the
// Image on the same object unless set) is tinted to show the state.
class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool IsInteractable() const;
    bool isPressed() const { return _pressed; }

    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnPointerDown(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;

protected:
    Graphic* target() const;

private:
    bool _pressed = false;
};

// Runs `onClick` when clicked (pressed and released over it) while interactable. The caption
// is the Text on the button or below it.
class Button : public Selectable, public IPointerClickHandler {
public:
    EventList onClick;

    Text* caption() const;
    void OnPointerClick(const PointerEventData& data) override;
};

// A value in [minValue, maxValue] set by pressing or dragging along the slider's width. Every
// change runs `onValueChanged` with the new value (a float). `fillRect` is stretched to the
// value and `handleRect` put at it, by their anchors.
class Slider : public Selectable, public IDragHandler {
public:
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    EventList onValueChanged;

    // Clamps (and rounds for whole numbers); runs onValueChanged when the value changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(math::Lerp(minValue, maxValue, math::Clamp01(t))); }

    void Awake() override;
    void LateUpdate() override;
    void OnPointerDown(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;

private:
    float Constrain(float v) const;
    void UpdateVisuals();
    void SetFromPointer(Vector2 screenPoint);
};

}  // namespace engine
