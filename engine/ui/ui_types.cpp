// Reflection of the interface components.
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

// The quoted names stand apart from the C++ enumerators: renaming an enumerator leaves its
// reflected name as it was until the string is changed too.
REFLECT_ENUM(engine::CanvasScaleMode) {
    t.Member("ConstantPixelSize", engine::CanvasScaleMode::ConstantPixelSize);
    t.Member("ScaleWithScreenSize", engine::CanvasScaleMode::ScaleWithScreenSize);
}

REFLECT_ENUM(engine::CanvasScreenMatchMode) {
    t.Member("MatchWidthOrHeight", engine::CanvasScreenMatchMode::MatchWidthOrHeight);
    t.Member("Expand", engine::CanvasScreenMatchMode::Expand);
    t.Member("Shrink", engine::CanvasScreenMatchMode::Shrink);
}

// The description of Image's shape field below spells out these three names, so a shape added here
// has to be added to that text as well.
REFLECT_ENUM(engine::ImageShape) {
    t.Member("Rectangle", engine::ImageShape::Rectangle);
    t.Member("RoundedRectangle", engine::ImageShape::RoundedRectangle);
    t.Member("Circle", engine::ImageShape::Circle);
}

// Icon's Doc text names these symbols in words and has to be kept in step by hand.
REFLECT_ENUM(engine::IconGlyph) {
    using engine::IconGlyph;
    // Member's result can take another Member call, so one statement registers several values.
    t.Member("ArrowUp", IconGlyph::ArrowUp).Member("ArrowDown", IconGlyph::ArrowDown);
    t.Member("ArrowLeft", IconGlyph::ArrowLeft).Member("ArrowRight", IconGlyph::ArrowRight);
    t.Member("Jump", IconGlyph::Jump).Member("Sword", IconGlyph::Sword).Member("Hand", IconGlyph::Hand);
}

// Nine values, three rows by three columns, each named by its row and then its column.
REFLECT_ENUM(engine::TextAnchor) {
    using engine::TextAnchor;
    t.Member("UpperLeft", TextAnchor::UpperLeft).Member("UpperCenter", TextAnchor::UpperCenter);
    t.Member("UpperRight", TextAnchor::UpperRight).Member("MiddleLeft", TextAnchor::MiddleLeft);
    t.Member("MiddleCenter", TextAnchor::MiddleCenter).Member("MiddleRight", TextAnchor::MiddleRight);
    t.Member("LowerLeft", TextAnchor::LowerLeft).Member("LowerCenter", TextAnchor::LowerCenter);
    t.Member("LowerRight", TextAnchor::LowerRight);
}

// Anchors and pivot are fractions, while sizeDelta and anchoredPosition are canvas units. For a
// parent 200 wide, anchors at 0.25 and 0.75 span 100, so a sizeDelta of 10 makes the element 110
// wide. With equal anchors the span is 0 and sizeDelta is the whole size.
REFLECT_COMPONENT(engine::RectTransform) {
    t.Doc("Places an interface element inside its parent's rectangle.");
    using engine::RectTransform;
    t.Field("anchorMin", &RectTransform::anchorMin, "lower left anchor, fractions of the parent (0 to 1)");
    t.Field("anchorMax", &RectTransform::anchorMax, "upper right anchor, fractions of the parent");
    t.Field("pivot", &RectTransform::pivot, "the element's own reference point, fractions of its size");
    t.Field("sizeDelta", &RectTransform::sizeDelta, "size beyond the anchors' span, canvas units");
    t.Field("anchoredPosition", &RectTransform::anchoredPosition, "the pivot's offset from the anchors, canvas units");
    t.Field("scale", &RectTransform::scale, "scale of the element and its children about its pivot");
}

REFLECT_COMPONENT(engine::Canvas) {
    t.Doc("The root of an interface: its elements are laid out in canvas units and drawn over the scene.");
    using engine::Canvas;
    t.Field("scaleMode", &Canvas::scaleMode, "how canvas units map to pixels");
    // With a factor of 2, an element 100 canvas units wide covers 200 pixels.
    t.Field("scaleFactor", &Canvas::scaleFactor, "pixels per canvas unit with a constant scale");
    t.Field("referenceResolution", &Canvas::referenceResolution, "the screen size the layout was made for");
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight, "0 follows the width, 1 the height");
    t.Field("screenMatchMode", &Canvas::screenMatchMode, "Expand scales by the shorter side (fits landscape and portrait)");
    t.Field("sortingOrder", &Canvas::sortingOrder, "draw order among canvases (higher on top)");
}

REFLECT_COMPONENT(engine::CanvasGroup) {
    t.Doc("Fades and blocks a group of interface elements at once.");
    using engine::CanvasGroup;
    t.Field("alpha", &CanvasGroup::alpha, "opacity, 0 to 1");
    t.Field("interactable", &CanvasGroup::interactable, "its buttons and sliders react");
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts, "its elements catch pointer input");
    t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, "not affected by groups above it");
    // Registered as a method besides the alpha field above, which is bound straight to the member.
    t.Method("SetAlpha", &CanvasGroup::SetAlpha);
}

// Image, Icon and Text name this type as their base, so the colour and the raycast flag are listed
// here once and not repeated in them.
REFLECT_COMPONENT(engine::Graphic) {
    t.Field("color", &engine::Graphic::color, "the colour [r, g, b, a]");
    t.Field("raycastTarget", &engine::Graphic::raycastTarget, "catches pointer input (the game does not see those touches)");
}

REFLECT_COMPONENT_BASE(engine::Image, engine::Graphic) {
    t.Doc("A coloured shape on the interface.");
    t.Field("texture", &engine::Image::texture, "an image file (optional)");
    t.Field("shape", &engine::Image::shape, "Rectangle, RoundedRectangle or Circle");
    // The radius and the outline are in canvas units here but in pixels in a UIDrawCommand: at a
    // canvas scale of 2, a radius of 8 becomes 16 pixels.
    t.Field("cornerRadius", &engine::Image::cornerRadius, "canvas units");
    t.Field("outline", &engine::Image::outline, "outline width, canvas units; 0 none");
    t.Field("outlineColor", &engine::Image::outlineColor, "the outline's colour");
}

REFLECT_COMPONENT_BASE(engine::Icon, engine::Graphic) {
    t.Doc("A vector symbol on the interface (arrows, jump, sword, hand).");
    t.Field("glyph", &engine::Icon::glyph, "the symbol");
    // Being a fraction, the stroke grows with the icon: 0.1 on an icon of 60 by 40 is 4 units,
    // taken from the 40.
    t.Field("thickness", &engine::Icon::thickness, "stroke width, a fraction of the smaller side");
}

REFLECT_COMPONENT_BASE(engine::Text, engine::Graphic) {
    t.Doc("A line of text on the interface (DejaVu Sans).");
    t.Field("text", &engine::Text::text, "what it says");
    t.Field("fontSize", &engine::Text::fontSize, "canvas units");
    t.Field("alignment", &engine::Text::alignment, "where in its rectangle");
    t.Field("shadow", &engine::Text::shadow, "a darker copy behind the text, for light text on a light background; transparent: none");
}

// Only the settings are registered. Whether the element is pressed right now is private state of
// the running object and is not listed.
REFLECT_COMPONENT(engine::Selectable) {
    t.Doc("An interface element the pointer can press, tinting its graphic by state.");
    using engine::Selectable;
    t.Field("interactable", &Selectable::interactable, "reacts to the pointer");
    t.Field("targetGraphic", &Selectable::targetGraphic, "the graphic tinted by state");
    t.Field("normalColor", &Selectable::normalColor, "tint at rest");
    t.Field("pressedColor", &Selectable::pressedColor, "tint while pressed");
    t.Field("disabledColor", &Selectable::disabledColor, "tint when not interactable");
}

// Adds only the click bindings; the interactable flag and the state colours are registered with
// Selectable, its base.
REFLECT_COMPONENT_BASE(engine::Button, engine::Selectable) { t.Doc("A button on the interface."); t.Field("onClick", &engine::Button::onClick, "bindings run on a click"); }

REFLECT_COMPONENT_BASE(engine::Slider, engine::Selectable) {
    t.Doc("A slider on the interface.");
    using engine::Slider;
    // Bound to the member itself and not to SetValue, so the pointer alone neither clamps a number
    // nor runs onValueChanged.
    t.Field("value", &Slider::value, "the value now");
    t.Field("minValue", &Slider::minValue, "the left end");
    t.Field("maxValue", &Slider::maxValue, "the right end");
    // Rounding applies to the value, not to its place along the slider: with a range of 10 to 20,
    // SetNormalizedValue(0.24) passes 12.4 to SetValue, which makes it 12.
    t.Field("wholeNumbers", &Slider::wholeNumbers, "steps of 1");
    t.Field("fillRect", &Slider::fillRect, "the fill, sized to the value");
    t.Field("handleRect", &Slider::handleRect, "the handle, placed at the value");
    t.Field("onValueChanged", &Slider::onValueChanged, "bindings run with the new value");
    // The registered way to set the value with clamping and notification. SetValueWithoutNotify
    // and SetNormalizedValue are left to C++ callers, as they are not registered here.
    t.Method("SetValue", &Slider::SetValue);
}
