/*
 * Computes screen rectangles on demand by walking the parents, with no cached layout. SpaceOfImpl
 * recurses to the root and places each element on the way back down, and Place does the arithmetic
 * for one level. The setters run that arithmetic in reverse, changing only the offset and size
 * fields, so anchors and pivot stay as they were.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

// The space `obj` gives its children; `inCanvas` tells whether a canvas is at or above it.
// Walks from the root down, so the outermost canvas is the one that covers the screen.
LayoutSpace SpaceOfImpl(const GameObject& obj, bool& inCanvas) {
    LayoutSpace parent{Canvas::ScreenRect(), 1};
    bool parentInCanvas = false;
    if (Transform* p = obj.transform().parent()) parent = SpaceOfImpl(p->gameObject(), parentInCanvas);
    inCanvas = parentInCanvas;
    // Only the outermost canvas resets the space to the screen; one inside it falls through and is
    // placed by its RectTransform.
    if (!parentInCanvas)
        if (Canvas* c = obj.GetComponent<Canvas>()) {
            inCanvas = true;
            return {Canvas::ScreenRect(), c->ScaleNow()};
        }
    if (RectTransform* rt = obj.GetComponent<RectTransform>()) return rt->PlaceSpace(parent);
    return parent;
}

bool IsRootCanvasObject(const GameObject& obj) {
    Canvas* c = obj.GetComponent<Canvas>();
    return c && c->isRootCanvas();
}

}  // namespace

Rect RectTransform::Place(const LayoutSpace& parent) const {
    Vector2 o = parent.rect.min(), size = parent.rect.size();
    Vector2 aMin = o + size * anchorMin;
    Vector2 aMax = o + size * anchorMax;
    // The element's own scale enlarges the extent but not the offset, so it grows about the pivot.
    // In a parent 1000 wide at scale 2, with anchors and pivot at 0.5, sizeDelta 100 and offset 10
    // give extent 200, pivot at 520 and left edge at 420.
    Vector2 extent = ((aMax - aMin) + sizeDelta * parent.scale) * ElementScale();
    Vector2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition * parent.scale;
    Vector2 mn = pivotPos - extent * pivot;
    return {mn.x, mn.y, extent.x, extent.y};
}

LayoutSpace RectTransform::ParentSpaceOf(const GameObject& obj) {
    bool inCanvas = false;
    if (Transform* p = obj.transform().parent()) return SpaceOfImpl(p->gameObject(), inCanvas);
    return {Canvas::ScreenRect(), 1};
}

LayoutSpace RectTransform::SpaceOf(const GameObject& obj) {
    bool inCanvas = false;
    return SpaceOfImpl(obj, inCanvas);
}

Rect RectTransform::ScreenRectOf(const GameObject& obj) { return SpaceOf(obj).rect; }

Rect RectTransform::screenRect() const { return ScreenRectOf(gameObject()); }

Vector2 RectTransform::position() const {
    Rect r = screenRect();
    return r.min() + r.size() * pivot;
}

Vector2 RectTransform::size() const {
    LayoutSpace parent = ParentSpaceOf(gameObject());
    // The element's own scale is left out. Anchors 0 to 1 in a parent 1000 pixels wide at scale 2,
    // with sizeDelta -20, give 480 units.
    return sizeDelta + (anchorMax - anchorMin) * parent.rect.size() / parent.scale;
}

void RectTransform::SetPosition(Vector2 screenPoint) {
    if (IsRootCanvasObject(gameObject())) return;  // a root canvas always covers the screen
    LayoutSpace parent = ParentSpaceOf(gameObject());
    Rect r = Place(parent);
    Vector2 now = r.min() + r.size() * pivot;
    anchoredPosition += (screenPoint - now) / parent.scale;
}

void RectTransform::SetScreenRect(const Rect& target) {
    if (IsRootCanvasObject(gameObject())) return;
    LayoutSpace parent = ParentSpaceOf(gameObject());
    Vector2 o = parent.rect.min(), psize = parent.rect.size();
    Vector2 aMin = o + psize * anchorMin;
    Vector2 aMax = o + psize * anchorMax;
    // Place solved for sizeDelta: undo the element's scale, take off the anchors' extent, then
    // convert pixels to canvas units.
    sizeDelta = (target.size() / ElementScale() - (aMax - aMin)) / parent.scale;
    Vector2 pivotPos = target.min() + target.size() * pivot;
    Vector2 ref = aMin + (aMax - aMin) * pivot;
    anchoredPosition = (pivotPos - ref) / parent.scale;
}

}  // namespace engine
