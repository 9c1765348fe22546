/*
 * Works out how large a canvas is drawn, keeps enabled canvases registered with the scene's
 * EventSystem, and combines the CanvasGroup settings that apply to an object. The scale is
 * computed from Screen's current size on each call, and group state is gathered by walking up the
 * parents, so neither is cached here.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/event_system.h"

namespace engine {

Rect Canvas::ScreenRect() {
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// Blending happens in log2 space, so doubling and halving weigh equally. With a reference of 800 ×
// 600 and a screen of 1600 × 600, w is 1 and h is 0: a match of 0.5 gives about 1.41, Expand gives
// 1 and Shrink gives 2.
float Canvas::ScaleNow() const {
    float s = scaleFactor;
    if (scaleMode == CanvasScaleMode::ScaleWithScreenSize) {
        if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
        float w = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
        float h = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
        switch (screenMatchMode) {
            case CanvasScreenMatchMode::MatchWidthOrHeight:
                s = std::exp2(math::Lerp(w, h, math::Clamp01(matchWidthOrHeight)));
                break;
            case CanvasScreenMatchMode::Expand: s = std::exp2(std::min(w, h)); break;
            case CanvasScreenMatchMode::Shrink: s = std::exp2(std::max(w, h)); break;
        }
    }
    // NaN fails the comparison too, so it falls back to 1 along with zero, negative, tiny and
    // infinite scales.
    return s > 1e-4f && std::isfinite(s) ? s : 1;
}

bool Canvas::isRootCanvas() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (p->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::Awake() {
    // Written as a negated comparison so that NaN also warns. The field is left as it is; ScaleNow
    // applies the fallback.
    if (scaleMode == CanvasScaleMode::ConstantPixelSize && !(scaleFactor > 1e-4f))
        Log::Warning("Canvas on '", gameObject().path(), "': scaleFactor ", scaleFactor, " is not positive; using 1");
    if (scaleMode == CanvasScaleMode::ScaleWithScreenSize && !(referenceResolution.x > 0 && referenceResolution.y > 0))
        Log::Warning("Canvas on '", gameObject().path(), "': referenceResolution must be positive; using scale 1");
}

void Canvas::OnEnable() { scene().GetModule<EventSystem>().Register(*this); }

void Canvas::OnDisable() {
    // FindModule may return null, in which case there is nothing to unregister from.
    if (EventSystem* es = scene().FindModule<EventSystem>()) es->Unregister(*this);
}

// Folds the object's own groups into `s` in component order. Alphas multiply, so 0.5 from above
// and 0.5 here give 0.25, while either flag stays false once a group clears it. A group that
// ignores its parents discards everything gathered so far.
CanvasGroup::State CanvasGroup::Apply(const GameObject& obj, State s) {
    static const TypeInfo* const group = TypeOf<CanvasGroup>();
    for (auto& c : obj.components()) {
        if (c->type() != group) continue;
        auto* g = static_cast<const CanvasGroup*>(c.get());
        if (!g->enabled() || g->_destroyedFlag()) continue;
        if (g->ignoreParentGroups) s = State{};
        s.alpha *= math::Clamp01(g->alpha);
        s.interactable = s.interactable && g->interactable;
        s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    }
    return s;
}

CanvasGroup::State CanvasGroup::StateAt(const GameObject& obj) {
    State above;
    // Recursion reaches the root first, so groups apply from the top down and a lower one can
    // override those above.
    if (Transform* p = obj.transform().parent()) above = StateAt(p->gameObject());
    return Apply(obj, above);
}

}  // namespace engine
