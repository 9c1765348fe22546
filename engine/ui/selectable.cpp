/*
 * Turns pointer events into a pressed state, a tint, button clicks and slider values. Presses,
 * clicks and drags act only while IsInteractable holds, but a release clears the press regardless.
 * LateUpdate recomputes the tint from the current flags, so code that changes them has nothing to
 * notify. For a slider, the pointer's x becomes a fraction of the width, then a value that
 * SetValue constrains, shows and reports.
 */
#include "engine/ui/selectable.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// --- Selectable ----------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::StateAt(gameObject()).interactable;
}

Graphic* Selectable::target() const { return targetGraphic.get(); }

void Selectable::Awake() {
    if (!targetGraphic.assigned()) targetGraphic = GetComponent<Graphic>();
}

// Drops the press so that the element does not come back looking held, and resets the tint to
// plain white, not to normalColor.
void Selectable::OnDisable() {
    _pressed = false;
    if (Graphic* g = target()) g->SetTint(Color::White());
}

void Selectable::LateUpdate() {
    // Disabled wins over pressed, so an element that loses interactability in mid-press shows
    // disabledColor at once.
    if (Graphic* g = target()) g->SetTint(!IsInteractable() ? disabledColor : _pressed ? pressedColor : normalColor);
}

void Selectable::OnPointerDown(const PointerEventData&) {
    if (IsInteractable()) _pressed = true;
}

void Selectable::OnPointerUp(const PointerEventData&) { _pressed = false; }

// --- Button --------------------------------------------------------------------------------

Text* Button::caption() const { return gameObject().GetComponentInChildren<Text>(true); }

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

// --- Slider --------------------------------------------------------------------------------

float Slider::Constrain(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = math::Clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

// Also works with reversed limits: min 10, max 0 and value 7.5 give -2.5 / -10 = 0.25. Equal
// limits return 0 instead of dividing by zero.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return math::Clamp01((value - minValue) / (maxValue - minValue));
}

void Slider::SetValueWithoutNotify(float v) {
    value = Constrain(v);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    float next = Constrain(v);
    bool changed = next != value;
    // Stored and drawn before the listeners run, so a handler that reads the slider sees the new
    // value.
    value = next;
    UpdateVisuals();
    if (changed) onValueChanged.Invoke(Any(value));
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    if (RectTransform* fill = fillRect.get()) fill->anchorMax.x = t;
    if (RectTransform* handle = handleRect.get()) handle->anchorMin.x = handle->anchorMax.x = t;
}

void Slider::Awake() {
    Selectable::Awake();
    SetValueWithoutNotify(value);
}

void Slider::LateUpdate() {
    Selectable::LateUpdate();
    UpdateVisuals();  // the value may have been written directly
}

void Slider::SetFromPointer(Vector2 p) {
    Rect r = RectTransform::ScreenRectOf(gameObject());
    // Written as a negated test so that a NaN width is refused along with zero and negative ones.
    if (!(r.width > 0)) return;
    SetNormalizedValue((p.x - r.x) / r.width);
}

void Slider::OnPointerDown(const PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (IsInteractable()) SetFromPointer(data.position);
}

void Slider::OnDrag(const PointerEventData& data) {
    if (IsInteractable()) SetFromPointer(data.position);
}

}  // namespace engine
