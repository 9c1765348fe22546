/*
 * Flattens the scene's canvases into a list of graphics in draw order, hit-tests pointers against
 * it and passes the results to handler components. OnPreUpdate drives the frame: it gathers
 * pointers, collects elements, stores a hit for each pointer, runs the handlers, then releases
 * presses whose pointer has gone. A press keeps the targets found when it began, so drag and
 * pointer-up don't depend on what lies under the pointer later. GUI labels use two buffers that
 * swap at the end of the frame, one being recorded while the other is shown.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace engine {
namespace {

int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

// Whether `a` comes before `b` in a depth-first walk of the scene.
bool HierarchyBefore(const Transform* a, const Transform* b, const Scene& scene) {
    if (a == b) return false;
    int da = Depth(a), db = Depth(b);
    const Transform* x = a;
    const Transform* y = b;
    // At most one of these loops runs, lifting the deeper transform to the other's level. With
    // depths 3 and 1, x climbs two parents and y stays.
    for (int d = da; d > db; --d) x = x->parent();
    for (int d = db; d > da; --d) y = y->parent();
    if (x == y) return da < db;  // an ancestor comes first
    // Climb in step until both have the same parent. In separate trees both parents end up null,
    // which also stops the loop, and the order of the roots decides.
    while (x->parent() != y->parent()) {
        x = x->parent();
        y = y->parent();
    }
    if (x->parent()) return x->GetSiblingIndex() < y->GetSiblingIndex();
    const auto& roots = scene.roots();
    return std::find(roots.begin(), roots.end(), x) < std::find(roots.begin(), roots.end(), y);
}

bool CanvasBefore(const Canvas* a, const Canvas* b, const Scene& scene) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return HierarchyBefore(&a->transform(), &b->transform(), scene);
}

template <class I> bool IsHandler(const Component* c) {
    return !c->_destroyedFlag() && c->isActiveAndEnabled() && dynamic_cast<const I*>(c) != nullptr;
}

template <class I> bool HasHandler(const GameObject& g) {
    for (auto& c : g.components())
        if (IsHandler<I>(c.get())) return true;
    return false;
}

// The first object from `g` up through its parents with an enabled handler of I.
template <class I> GameObject* FindHandlerObject(GameObject* g) {
    for (; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr)
        if (HasHandler<I>(*g)) return g;
    return nullptr;
}

// Calls every enabled handler of I on `g`. Handlers may change the scene while they run:
// they are picked first by id, and each one is looked up and checked again before its call.
template <class I, class Fn> bool ExecuteOn(GameObject* g, std::vector<ObjectId>& scratch, Fn call) {
    if (!g) return false;
    // The vector is shared, so entries below start may belong to a call still iterating. If that
    // call pushed 2 ids, this one works from index 2 and trims back to 2 at the end.
    size_t start = scratch.size();
    for (auto& c : g->components())
        if (IsHandler<I>(c.get())) scratch.push_back(c->id());
    // True once a handler is picked, even if an earlier one disables it before its turn.
    // HandlePointer relies on this to stop passing a pointer-down upward.
    bool any = scratch.size() > start;
    for (size_t i = start; i < scratch.size(); ++i) {
        auto* c = dynamic_cast<Component*>(detail::ResolveObject(scratch[i]));
        if (c && IsHandler<I>(c)) call(*dynamic_cast<I*>(c));
    }
    scratch.resize(start);
    return any;
}

}  // namespace

EventSystem::EventSystem(Scene& scene) : SceneModule(scene) {}
EventSystem::~EventSystem() = default;

EventSystem* EventSystem::current() {
    Scene* s = Scene::active();
    return s ? s->FindModule<EventSystem>() : nullptr;
}

void EventSystem::Register(Canvas& canvas) {
    // A second entry for the same canvas would have its elements collected twice.
    if (std::find(_canvases.begin(), _canvases.end(), &canvas) == _canvases.end()) _canvases.push_back(&canvas);
}

void EventSystem::Unregister(Canvas& canvas) { std::erase(_canvases, &canvas); }

const std::vector<Canvas*>& EventSystem::canvases() {
    // Sorted on each call, because sortingOrder is a public field that can change without notice.
    SortCanvases();
    return _canvases;
}

// Insertion sort: canvases are few, and it neither allocates nor reorders equal keys.
void EventSystem::SortCanvases() {
    for (size_t i = 1; i < _canvases.size(); ++i) {
        Canvas* c = _canvases[i];
        size_t j = i;
        for (; j > 0 && CanvasBefore(c, _canvases[j - 1], scene()); --j) _canvases[j] = _canvases[j - 1];
        _canvases[j] = c;
    }
}

namespace {
// Each level works on its own copy of the space and group state, so one branch can't affect its
// siblings. canvasRoot is true only for the object CollectElements starts from, whose own
// RectTransform is ignored because a root canvas fills the screen.
void Walk(GameObject& g, const LayoutSpace& parent, CanvasGroup::State inherited, bool canvasRoot,
          std::vector<UIElement>& out) {
    if (!g.activeInHierarchy()) return;
    LayoutSpace own = parent;
    if (!canvasRoot) {
        static const TypeInfo* const canvas = TypeOf<Canvas>();
        for (auto& c : g.components())
            if (c->type() == canvas && !c->enabled()) return;  // a nested canvas switched off
        if (auto* rt = g.GetComponent<RectTransform>()) own = rt->PlaceSpace(parent);
    }
    CanvasGroup::State state = CanvasGroup::Apply(g, inherited);
    for (auto& c : g.components())
        if (auto* graphic = dynamic_cast<Graphic*>(c.get()); graphic && !graphic->_destroyedFlag() && graphic->enabled())
            out.push_back({graphic, own.rect, own.scale, state});
    for (Transform* child : g.transform().children()) Walk(child->gameObject(), own, state, false, out);
}
}  // namespace

const std::vector<UIElement>& EventSystem::CollectElements() {
    _elements.clear();
    SortCanvases();
    for (size_t i = 0; i < _canvases.size(); ++i) {
        Canvas* c = _canvases[i];
        // Walk reaches a nested canvas from its root; starting there too would add its elements
        // twice.
        if (!c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        GameObject& g = c->gameObject();
        CanvasGroup::State above;
        // Groups on ancestors of the canvas still fade or block it, so they are folded in before
        // the walk.
        if (Transform* p = g.transform().parent()) above = CanvasGroup::StateAt(p->gameObject());
        Walk(g, {Canvas::ScreenRect(), c->ScaleNow()}, above, true, _elements);
    }
    return _elements;
}

GameObject* EventSystem::HitTest(Vector2 p) const {
    // Backwards, because the element drawn last lies on top. The list must be current, so callers
    // run CollectElements first.
    for (size_t i = _elements.size(); i-- > 0;) {
        const UIElement& e = _elements[i];
        if (e.graphic->raycastTarget && e.group.blocksRaycasts && e.rect.Contains(p)) return &e.graphic->gameObject();
    }
    return nullptr;
}

GameObject* EventSystem::RaycastAt(Vector2 screenPoint) {
    CollectElements();
    return HitTest(screenPoint);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    EventSystem* es = current();
    return es && es->IsPointerOver(pointerId);
}

bool EventSystem::IsPointerOver(int pointerId) const {
    for (const Over& o : _over)
        if (o.id == pointerId) return o.over;
    return false;
}

GUILabel& EventSystem::AddLabel() {
    // Records into the buffer that isn't shown. Reused slots still hold their old contents, so the
    // caller must set each field.
    int rec = 1 - _shown;
    std::vector<GUILabel>& v = _labels[rec];
    size_t& n = _labelCount[rec];
    if (n == v.size()) v.emplace_back();
    return v[n++];
}

void EventSystem::OnEndOfFrame() {
    // The labels recorded in this frame's GUI pass become the ones shown.
    _shown = 1 - _shown;
    // Only the count is reset; the vector keeps its labels for reuse. If buffer 1 was just
    // recorded, it is now shown and buffer 0 fills again from slot 0.
    _labelCount[1 - _shown] = 0;
}

void EventSystem::OnSceneCleared() {
    _presses.clear();
    _over.clear();
    _labelCount[0] = _labelCount[1] = 0;
}

// The result points into _presses, so adding or erasing a press can invalidate it.
EventSystem::Press* EventSystem::FindPress(int id) {
    for (Press& p : _presses)
        if (p.id == id) return &p;
    return nullptr;
}

void EventSystem::GatherPointers() {
    _pointers.clear();
    if (Application::isMobilePlatform()) {
        for (int i = 0; i < Input::touchCount(); ++i) {
            const Touch& t = Input::GetTouch(i);
            Pointer& p = _pointers.emplace_back();
            p.id = t.fingerId;
            p.position = t.position;
            p.delta = t.deltaPosition;
            p.down = t.phase == TouchPhase::Began;
            p.canceled = t.phase == TouchPhase::Canceled;
            // A canceled touch also counts as lifted, so its press is released; HandlePointer
            // checks canceled separately to withhold the click.
            p.up = p.canceled || t.phase == TouchPhase::Ended;
            p.held = !p.up;
        }
    } else {
        Pointer& p = _pointers.emplace_back();
        p.id = -1;
        p.position = Input::mousePosition();
        p.delta = Input::mousePositionDelta();
        p.down = Input::GetMouseButtonDown(0);
        p.up = Input::GetMouseButtonUp(0);
        p.held = Input::GetMouseButton(0);
    }
}

void EventSystem::OnPreUpdate() {
    GatherPointers();
    _over.clear();
    // Open presses must still be released below when no pointer is left, so both lists have to be
    // empty to skip the layout.
    if (_pointers.empty() && _presses.empty()) return;
    CollectElements();
    // Hit-test every pointer before any handler runs, so that handlers asking whether a
    // pointer is over the interface get this frame's answer.
    _hits.clear();
    for (const Pointer& p : _pointers) {
        GameObject* hit = HitTest(p.position);
        _over.push_back({p.id, hit != nullptr});
        // Kept as a Ref rather than a raw pointer, since a handler run for an earlier pointer may
        // destroy this object.
        _hits.emplace_back(hit);
    }
    // HandlePointer sets seen again for each press whose pointer is still present, so those left
    // false have vanished.
    for (Press& pr : _presses) pr.seen = false;
    for (size_t i = 0; i < _pointers.size(); ++i) HandlePointer(_pointers[i], _hits[i].get());
    // A pointer that vanished without being lifted (input reset, focus lost) is released
    // without a click.
    for (size_t i = 0; i < _presses.size();) {
        if (_presses[i].seen) {
            ++i;
            continue;
        }
        // Copied and erased first, so the call below doesn't depend on the vector. The next press
        // moves into slot i, which is why i isn't advanced.
        Press pr = _presses[i];
        _presses.erase(_presses.begin() + static_cast<std::ptrdiff_t>(i));
        PointerEventData d;
        d.pointerId = pr.id;
        d.pressPosition = pr.pressPosition;
        d.position = pr.pressPosition;
        ExecuteOn<IPointerUpHandler>(pr.pressTarget.get(), _handlerIds, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    }
}

void EventSystem::HandlePointer(const Pointer& p, GameObject* hit) {
    PointerEventData d;
    d.pointerId = p.id;
    d.position = p.position;
    d.delta = p.delta;
    d.pressPosition = p.position;
    d.hit = hit;
    Press* pr = FindPress(p.id);
    // The down and up branches aren't exclusive: a pointer with both flags in one frame opens a
    // press here and closes it below.
    if (p.down) {
        if (pr) std::erase_if(_presses, [&](const Press& x) { return x.id == p.id; });  // a stale press
        Press np;
        np.id = p.id;
        np.pressPosition = p.position;
        np.seen = true;
        GameObject* downObj = nullptr;
        for (GameObject* g = hit; g && !downObj; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr)
            if (ExecuteOn<IPointerDownHandler>(g, _handlerIds, [&](IPointerDownHandler& h) { h.OnPointerDown(d); }))
                downObj = g;
        // Handlers may have changed the scene: look the other targets up afterwards.
        GameObject* clickObj = FindHandlerObject<IPointerClickHandler>(hit);
        // Without a pointer-down handler the click object takes the press, so it can still get the
        // pointer-up.
        np.pressTarget = downObj ? downObj : clickObj;
        np.clickTarget = clickObj;
        np.dragTarget = FindHandlerObject<IDragHandler>(hit);
        _presses.push_back(np);
        pr = &_presses.back();
    } else if (pr) {
        pr->seen = true;
        if (p.held && (p.delta.x != 0 || p.delta.y != 0)) {
            d.pressPosition = pr->pressPosition;
            ExecuteOn<IDragHandler>(pr->dragTarget.get(), _handlerIds, [&](IDragHandler& h) { h.OnDrag(d); });
        }
    }
    if (p.up && pr) {
        Press done = *pr;
        std::erase_if(_presses, [&](const Press& x) { return x.id == p.id; });
        d.pressPosition = done.pressPosition;
        ExecuteOn<IPointerUpHandler>(done.pressTarget.get(), _handlerIds, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        GameObject* click = done.clickTarget.get();
        // Compares handler objects, not hit elements: pressing a button's text and lifting on its
        // image still clicks, as both lead up to the same button.
        if (!p.canceled && click && FindHandlerObject<IPointerClickHandler>(hit) == click)
            ExecuteOn<IPointerClickHandler>(click, _handlerIds, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    }
}

}  // namespace engine
