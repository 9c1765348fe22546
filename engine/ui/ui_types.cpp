// Reflection of the interface components.
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

REFLECT_ENUM(engine::CanvasScaleMode) {
    t.Member("ConstantPixelSize", engine::CanvasScaleMode::ConstantPixelSize);
    t.Member("ScaleWithScreenSize", engine::CanvasScaleMode::ScaleWithScreenSize);
}

REFLECT_ENUM(engine::CanvasScreenMatchMode) {
    t.Member("MatchWidthOrHeight", engine::CanvasScreenMatchMode::MatchWidthOrHeight);
    t.Member("Expand", engine::CanvasScreenMatchMode::Expand);
    t.Member("Shrink", engine::CanvasScreenMatchMode::Shrink);
}

REFLECT_ENUM(engine::ImageShape) {
    t.Member("Rectangle", engine::ImageShape::Rectangle);
    t.Member("RoundedRectangle", engine::ImageShape::RoundedRectangle);
    t.Member("Circle", engine::ImageShape::Circle);
}

REFLECT_ENUM(engine::IconGlyph) {
    using engine::IconGlyph;
    t.Member("ArrowUp", IconGlyph::ArrowUp).Member("ArrowDown", IconGlyph::ArrowDown);
    t.Member("ArrowLeft", IconGlyph::ArrowLeft).Member("ArrowRight", IconGlyph::ArrowRight);
    t.Member("Jump", IconGlyph::Jump).Member("Sword", IconGlyph::Sword).Member("Hand", IconGlyph::Hand);
}

REFLECT_ENUM(engine::TextAnchor) {
    using engine::TextAnchor;
    t.Member("UpperLeft", TextAnchor::UpperLeft).Member("UpperCenter", TextAnchor::UpperCenter);
    t.Member("UpperRight", TextAnchor::UpperRight).Member("MiddleLeft", TextAnchor::MiddleLeft);
    t.Member("MiddleCenter", TextAnchor::MiddleCenter).Member("MiddleRight", TextAnchor::MiddleRight);
    t.Member("LowerLeft", TextAnchor::LowerLeft).Member("LowerCenter", TextAnchor::LowerCenter);
    t.Member("LowerRight", TextAnchor::LowerRight);
}

REFLECT_COMPONENT(engine::RectTransform) {
    using engine::RectTransform;
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("scale", &RectTransform::scale);
}

REFLECT_COMPONENT(engine::Canvas) {
    using engine::Canvas;
    t.Field("scaleMode", &Canvas::scaleMode);
    t.Field("scaleFactor", &Canvas::scaleFactor);
    t.Field("referenceResolution", &Canvas::referenceResolution);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.Field("screenMatchMode", &Canvas::screenMatchMode);
    t.Field("sortingOrder", &Canvas::sortingOrder);
}

REFLECT_COMPONENT(engine::CanvasGroup) {
    using engine::CanvasGroup;
    t.Field("alpha", &CanvasGroup::alpha);
    t.Field("interactable", &CanvasGroup::interactable);
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    t.Method("SetAlpha", &CanvasGroup::SetAlpha);
}

REFLECT_COMPONENT(engine::Graphic) {
    t.Field("color", &engine::Graphic::color);
    t.Field("raycastTarget", &engine::Graphic::raycastTarget);
}

REFLECT_COMPONENT_BASE(engine::Image, engine::Graphic) {
    t.Field("texture", &engine::Image::texture);
    t.Field("shape", &engine::Image::shape);
    t.Field("cornerRadius", &engine::Image::cornerRadius);
    t.Field("outline", &engine::Image::outline);
    t.Field("outlineColor", &engine::Image::outlineColor);
}

REFLECT_COMPONENT_BASE(engine::Icon, engine::Graphic) {
    t.Field("glyph", &engine::Icon::glyph);
    t.Field("thickness", &engine::Icon::thickness);
}

REFLECT_COMPONENT_BASE(engine::Text, engine::Graphic) {
    t.Field("text", &engine::Text::text);
    t.Field("fontSize", &engine::Text::fontSize);
    t.Field("alignment", &engine::Text::alignment);
}

REFLECT_COMPONENT(engine::Selectable) {
    using engine::Selectable;
    t.Field("interactable", &Selectable::interactable);
    t.Field("targetGraphic", &Selectable::targetGraphic);
    t.Field("normalColor", &Selectable::normalColor);
    t.Field("pressedColor", &Selectable::pressedColor);
    t.Field("disabledColor", &Selectable::disabledColor);
}

REFLECT_COMPONENT_BASE(engine::Button, engine::Selectable) { t.Field("onClick", &engine::Button::onClick); }

REFLECT_COMPONENT_BASE(engine::Slider, engine::Selectable) {
    using engine::Slider;
    t.Field("value", &Slider::value);
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
    t.Field("onValueChanged", &Slider::onValueChanged);
    t.Method("SetValue", &Slider::SetValue);
}
