/*
 * Runs the life of scenes, objects and components: creation, activation, frame hooks, messages,
 * coroutines and destruction. Activity flows down the tree through RefreshActive, which awakens,
 * enables and disables components, while _lists holds those with frame hooks beside a flag saying
 * whether each may run now. Step drives a frame in a fixed order: clocks, Starts, fixed steps,
 * Update, coroutines, LateUpdate, drawing, OnGUI, then EndOfFrame. _walkDepth is above zero while
 * a frame walks components or modules, and Clear and DestroyImmediate refuse to work then. Destroy
 * and RequestLoad only record their request, and EndOfFrame carries it out once the walks are
 * over.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"

namespace engine {

namespace {
// The scene most recently constructed, stepped or made active. It is not owned here; the
// destructor clears it only when it still points at the dying scene.
Scene* g_active = nullptr;
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

// Nearest-rank quantile: the result is a sample that was really measured, not an interpolation.
// With 4 samples, q = 0.5 gives rank 2 and so index 1, the second smallest; q = 0.99 gives
// ceil(3.96) = 4, the largest. It returns 0 when there are no samples.
double FrameTimes::Quantile(double q) const {
    if (_count == 0) return 0;
    // The selection below reorders its input, so it works on a copy and leaves _samples as
    // recorded. The copy goes into a shared member, so two calls at once on one object would
    // clash.
    _scratch.assign(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(_count));
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(_count));
    // At q = 0 the rank is 0, and raising it to 1 keeps the subtraction from wrapping around.
    const size_t k = static_cast<size_t>(std::max(rank, 1.0)) - 1;
    std::nth_element(_scratch.begin(), _scratch.begin() + static_cast<std::ptrdiff_t>(k), _scratch.end());
    return _scratch[k];
}

// One started coroutine with the children it is waiting for. The entry owns the handles in its
// stack: whoever drops one must destroy it. Entries sit behind unique_ptr, so their addresses hold
// when _coroutines grows.
struct Scene::CoEntry {
    CoroutineId id = 0;
    Component* owner = nullptr;
    std::vector<Coroutine::Handle> stack;  // top is the running frame; below it, parents
    // The frame in which it last ran. ResumeCoroutines skips it until _frame is larger, so it
    // advances at most once a frame there.
    int suspendFrame = 0;
    // Finished or cancelled; the entry stays in _coroutines until the next ResumeCoroutines moves
    // it to the pool.
    bool stopped = false;
    // Set while RunStack executes this stack. A stop that arrives meanwhile may only set
    // `stopped`, because destroying a frame that is executing is undefined; the code that resumed
    // it frees the handles afterwards.
    bool running = false;
};

// =============================================================================================
// Component

Component::~Component() = default;

void detail::NotifyFieldChanged(Component& owner) { owner.OnFieldChanged(); }

Transform& Component::transform() const { return _gameObject->transform(); }
Scene& Component::scene() const { return _gameObject->scene(); }
const char* Component::typeName() const { return _type ? _type->name.c_str() : "Component"; }

// The enabled flag alone is not enough: the object must also be committed (not staged) and active
// together with its ancestors.
bool Component::isActiveAndEnabled() const {
    return _enabled && !_destroyed && _gameObject->_live && _gameObject->_activeInHierarchy;
}

// On an inactive or staged object only the flag changes, and ActivateComponent reads it when the
// object becomes active. Disabling does not stop the component's coroutines; deactivating the
// whole object does, in RefreshActive.
void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    if (!_gameObject->_live || !_gameObject->_activeInHierarchy || _destroyed) return;
    if (on) scene().ActivateComponent(*this);
    else scene().DeactivateComponent(*this);
}

CoroutineId Component::StartCoroutine(Coroutine c) { return scene().StartCoroutine(*this, std::move(c)); }
void Component::StopCoroutine(CoroutineId id) { scene().StopCoroutine(id); }
void Component::StopAllCoroutines() { scene().StopCoroutines(*this); }

namespace {
// Both parameters are taken by value, so they live in the coroutine frame until the call is made.
// A reference would dangle after the first suspension.
Coroutine InvokeAfter(std::function<void()> fn, float delay) {
    co_await WaitForSeconds{delay};
    fn();
}
}  // namespace

// A delayed call is an ordinary coroutine of this component, so it waits in scaled time and is
// dropped when the object is deactivated. Even with a delay of 0 it runs in a later frame than
// this one, because ResumeCoroutines skips entries that were started in the current frame.
void Component::Invoke(std::function<void()> fn, float delay) {
    // Forgets calls that have run or been cancelled, so that _invokes does not grow with each use.
    // An id with no entry left has been recycled and counts as finished too.
    std::erase_if(_invokes, [&](CoroutineId id) {
        for (auto& e : scene()._coroutines)
            if (e->id == id) return e->stopped;
        return true;
    });
    CoroutineId id = StartCoroutine(InvokeAfter(std::move(fn), delay));
    // The id is 0 when the coroutine did not start, as on an inactive object; there is nothing to
    // cancel then.
    if (id) _invokes.push_back(id);
}

// The name is looked up now, so a wrong one is reported at the call and not after the delay.
void Component::Invoke(std::string_view method, float delay) {
    const MethodInfo* m = _type ? _type->FindMethod(method) : nullptr;
    if (!m) {
        Log::Error("Invoke: '", gameObject().name(), "' ", typeName(), " has no method \"", method, "\"");
        return;
    }
    // The lambda holds a Ref and asks it again when the delay is over, so the method is called
    // only if the component can still be reached.
    Ref<Component> self(this);
    Invoke([self, m] {
        if (Component* c = self.get()) m->Call(c, {});
    }, delay);
}

// Also works from inside one of the delayed calls: the running entry is only marked, and its frame
// is freed after it returns.
void Component::CancelInvoke() {
    for (CoroutineId id : _invokes) scene().StopCoroutine(id);
    _invokes.clear();
}

bool Component::IsInvoking() const {
    for (CoroutineId id : _invokes)
        for (auto& e : _gameObject->_scene->_coroutines)
            if (e->id == id && !e->stopped) return true;
    return false;
}

void Component::SendMessage(std::string_view message, const Any& arg, bool required) const {
    _gameObject->SendMessage(message, arg, required);
}

// =============================================================================================
// GameObject

GameObject::GameObject(Scene& scene, std::string name) : _scene(&scene), _name(std::move(name)) {
    auto t = std::make_unique<Transform>();
    _transform = t.get();
    Attach(std::move(t), TypeOf<Transform>(), 0);
}

GameObject::~GameObject() = default;

// Layers run from 0 to 31; anything else is logged and the old layer kept. Modules hear of a
// change only for a live object, so a staged one can be set up silently.
void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("SetLayer: layer ", layer, " of '", _name, "' is outside 0-31");
        return;
    }
    if (layer == _layer) return;  // no change: nothing to tell anyone
    int old = _layer;
    _layer = layer;
    if (_live) _scene->NotifyLayerChanged(*this, old);
}

// Sets the object's own switch. Whether it really becomes active depends on the parent as well:
// switching on a child of an inactive parent leaves RefreshActive with nothing to change until the
// parent is activated.
void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    if (!_live) return;
    Transform* p = _transform->parent();
    _scene->RefreshActive(*this, p ? p->gameObject()._activeInHierarchy : true);
}

// Takes ownership and links the component to its object; with a type given, the type's hooks
// replace the `hooks` argument. On a live, active object Awake and OnEnable may run before this
// returns. The object's own Transform is neither registered nor activated, which is why the
// constructor sets _transform before calling here.
Component* GameObject::Attach(std::unique_ptr<Component> c, const TypeInfo* type, uint32_t hooks) {
    Component* raw = c.get();
    raw->_gameObject = this;
    raw->_type = type;
    raw->_hooks = type ? type->hooks : hooks;
    _components.push_back(std::move(c));
    if (raw != _transform) {
        _scene->RegisterComponent(*raw);
        if (_live && _activeInHierarchy) _scene->ActivateComponent(*raw);
    }
    return raw;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) {
        Log::Error("AddComponent: type ", type.name, " cannot be created (abstract or not a component)");
        return nullptr;
    }
    return Attach(std::unique_ptr<Component>(type.create()), &type, type.hooks);
}

// Returns the first match in the order of attaching, with derived types counting as matches.
// Disabled components are found too.
Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (auto& c : _components)
        if (!c->_destroyed && c->_type && c->_type->IsA(type)) return c.get();
    return nullptr;
}

// Calls the handler on each running component that has one, then on the children if `deep`,
// parents before children. The result tells whether anybody received it. An inactive object ends
// the descent, since nothing below it can be active either.
bool GameObject::DeliverMessage(uint64_t hash, std::string_view message, const Any& arg, bool deep) const {
    if (!_activeInHierarchy) return false;
    bool received = false;
    // Index loops: a handler may add components or children.
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (!c->_running || !c->_type) continue;
        if (const MessageInfo* m = c->_type->FindMessage(hash, message)) {
            received = true;
            m->invoke(*m, c, arg);
        }
    }
    if (deep) {
        const auto& children = _transform->children();
        for (size_t i = 0; i < children.size(); ++i)
            received |= children[i]->gameObject().DeliverMessage(hash, message, arg, true);
    }
    return received;
}

void GameObject::SendMessage(std::string_view message, const Any& arg, bool required) const {
    // An inactive object's components are not running, so it receives nothing.
    bool received = DeliverMessage(HashName(message), message, arg, false);
    if (required && !received)
        Log::Error("SendMessage \"", message, "\" has no receiver on object '", path(), "'");
}

void GameObject::BroadcastMessage(std::string_view message, const Any& arg, bool required) const {
    bool received = DeliverMessage(HashName(message), message, arg, true);
    if (required && !received)
        Log::Error("BroadcastMessage \"", message, "\" has no receiver on object '", path(), "'");
}

// Climbs from the object to its root, putting each name in front: "Handle" becomes "Door/Handle",
// then "House/Door/Handle".
std::string GameObject::path() const {
    std::string p = _name;
    for (Transform* t = _transform->parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

// =============================================================================================
// Scene

Scene::Scene() {
    for (auto& l : _lists) l.items.reserve(64);
    g_active = this;
}

Scene::~Scene() {
    // Objects go first (with their hooks) so that modules see components unregister.
    _walkDepth = 0;
    // From here DestroyImmediate, if a hook calls it, only queues its request, so the object list
    // is not changed in the middle of the teardown.
    _unloading = true;
    std::vector<GameObject*> roots;
    roots.reserve(_roots.size());
    for (Transform* r : _roots) roots.push_back(&r->gameObject());
    DestroyTrees(roots, true);
    while (!_objects.empty()) DestroyObjectTree(*_objects.back(), false);
    for (auto& e : _coroutines)
        for (auto h : e->stack) h.destroy();
    _coroutines.clear();
    // The ordered list and the pending list hold plain pointers, so they are emptied before
    // _modules.
    _moduleOrder.clear();
    _pendingModules.clear();
    _modules.clear();
    if (g_active == this) g_active = nullptr;
}

Scene* Scene::active() { return g_active; }
void Scene::MakeActive() { g_active = this; }

// Creates an object holding only a Transform. Outside staging it is live at once and takes its
// activity from the parent; no hook needs to run, as there are no other components yet. During
// staging it stays out of _roots and inactive until Commit.
GameObject& Scene::CreateGameObject(std::string name, Transform* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& g = *obj;
    // The object's index in _objects, which lets DestroyTrees remove it without a search. It must
    // be updated whenever an entry moves.
    g._ownerIndex = _objects.size();
    _objects.push_back(std::move(obj));
    if (_staging > 0) {
        // Staged: live only once the loader commits it.
        if (parent) {
            g._transform->_parent = parent;
            parent->_children.push_back(g._transform);
        }
        return g;
    }
    g._live = true;
    if (parent) {
        g._transform->_parent = parent;
        parent->_children.push_back(g._transform);
        g._activeInHierarchy = parent->gameObject()._activeInHierarchy && g._activeSelf;
    } else {
        _roots.push_back(g._transform);
        g._activeInHierarchy = g._activeSelf;
    }
    return g;
}

namespace {
// Entry k belongs to the list at kFirstListed + k and to _hookSlots[k], so this order must match
// the order of the list indices.
constexpr uint32_t kListedHooks[] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate, kHookOnGUI,
                                     kHookOnApplicationPause};
}  // namespace

void Scene::RegisterComponent(Component& c) {
    // Every component is "started" before its first step; it waits for its Start in
    // _pendingStart from when it first runs (ActivateComponent), so components of inactive
    // objects cost the frame nothing.
    for (int k = 0; k < kHookCount - kFirstListed; ++k) {
        if (!(c._hooks & kListedHooks[k])) continue;
        HookList& l = _lists[kFirstListed + k];
        c._hookSlots[k] = static_cast<uint32_t>(l.items.size());
        l.items.push_back(&c);
        l.runnable.push_back(HookMayRun(c));
    }
}

// Copies the component's state into the flag that RunHook reads. It has to be called after each
// change of _running, _started or _destroyed, or the walk would run a stopped component or pass
// over a running one. Comparing the entry with &c rejects the slots of hooks that this component
// does not have.
void Scene::UpdateRunnable(Component& c) {
    const uint8_t now = HookMayRun(c);
    for (int k = 0; k < kHookCount - kFirstListed; ++k) {
        const uint32_t slot = c._hookSlots[k];
        HookList& l = _lists[kFirstListed + k];
        if (slot < l.items.size() && l.items[slot] == &c) l.runnable[slot] = now;
    }
}

// Brings a component of an active object to running: Awake once in its life, then OnEnable if it
// is enabled. Awake runs even for a disabled component, whose OnEnable follows when it is switched
// on.
void Scene::ActivateComponent(Component& c) {
    if (c._destroyed) return;
    if (!c._awoken) {
        c._awoken = true;
        if (c._hooks & kHookAwake) {
            c.Awake();
            // Awake may have destroyed the component or switched off its object, so both are
            // checked again. If it changed _enabled, the next test sees the new value.
            if (c._destroyed || !c._gameObject->_activeInHierarchy) return;
        }
    }
    if (c._enabled && !c._running) {
        // Set before OnEnable, so a hook that enables the component again finds it running and
        // does not enter OnEnable twice.
        c._running = true;
        UpdateRunnable(c);
        if (!c._started && !c._startQueued) {
            // Start is only queued here; RunStarts calls it before the next Update. The flag
            // prevents a second entry when the component is switched off and on again before that.
            c._startQueued = true;
            _pendingStart.push_back(&c);
        }
        if (c._hooks & kHookOnEnable) c.OnEnable();
    }
}

// Clears _running before OnDisable, so the hook runs once for each OnEnable even if it leads back
// here. A queued Start stays in the queue, and RunStarts drops it if the component is still off.
void Scene::DeactivateComponent(Component& c) {
    if (!c._running) return;
    c._running = false;
    UpdateRunnable(c);
    if (c._hooks & kHookOnDisable) c.OnDisable();
}

// Recomputes one object's activity and passes a change on to its components and then its children.
// It stops where nothing changes, so a child with its own switch off keeps its subtree untouched.
void Scene::RefreshActive(GameObject& obj, bool parentActive) {
    bool now = parentActive && obj._activeSelf && obj._live && !obj._destroyed;
    if (now == obj._activeInHierarchy) return;
    obj._activeInHierarchy = now;
    if (now) {
        for (size_t i = 0; i < obj._components.size(); ++i) {
            Component* c = obj._components[i].get();
            if (c == obj._transform) continue;
            ActivateComponent(*c);
            if (!obj._activeInHierarchy) return;  // a hook deactivated the object again
        }
    } else {
        for (size_t i = 0; i < obj._components.size(); ++i) {
            Component* c = obj._components[i].get();
            if (c == obj._transform) continue;
            // Stopped for each component, including disabled ones, since a disabled component on
            // an active object may still own coroutines.
            StopCoroutines(*c);
            DeactivateComponent(*c);
        }
    }
    // The children as they were when the walk began (a hook may re-parent them), copied onto
    // one stack shared by the nested calls so that switching objects allocates nothing.
    const size_t base = _refreshStack.size();
    _refreshStack.insert(_refreshStack.end(), obj._transform->_children.begin(), obj._transform->_children.end());
    const size_t end = _refreshStack.size();
    // Indexes and not iterators, because the nested calls push onto the same vector and may
    // reallocate it. Each call cuts the vector back to its own base before it returns.
    for (size_t i = base; i < end; ++i) {
        Transform* child = _refreshStack[i];
        if (child->_parent != obj._transform) continue;
        // Reads the object's activity afresh: a hook of an earlier child may have changed it since
        // the walk began.
        RefreshActive(child->gameObject(), obj._activeInHierarchy);
    }
    _refreshStack.resize(base);
}

// A move under an active or inactive parent can change the object's activity, so it is worked out
// again from the new parent.
void Scene::OnParentChanged(GameObject& obj, Transform*) {
    if (!obj._live) return;
    Transform* p = obj._transform->parent();
    RefreshActive(obj, p ? p->gameObject()._activeInHierarchy : true);
}

// --- staging ---------------------------------------------------------------------------------

void Scene::BeginStaging() { _staging++; }
void Scene::EndStaging() { _staging--; }

// Makes staged trees live in two passes. All of them are marked live and their roots listed first,
// and only then do hooks run, so an Awake in the first tree can already find an object of the last
// one with FindById.
void Scene::Commit(const std::vector<GameObject*>& stagedRoots) {
    std::function<void(GameObject&)> markLive = [&](GameObject& g) {
        g._live = true;
        // Starting from inactive makes RefreshActive see a change and run the hooks.
        g._activeInHierarchy = false;
        for (Transform* c : g._transform->_children) markLive(c->gameObject());
    };
    for (GameObject* r : stagedRoots) {
        markLive(*r);
        if (!r->_transform->_parent) _roots.push_back(r->_transform);
    }
    for (GameObject* r : stagedRoots) {
        Transform* p = r->_transform->_parent;
        RefreshActive(*r, p ? p->gameObject()._activeInHierarchy : true);
    }
}

// Staged objects were never activated, so none of their hooks run on the way out.
void Scene::Discard(const std::vector<GameObject*>& stagedRoots) {
    for (GameObject* r : stagedRoots) DestroyObjectTree(*r, false);
}

// Removes staged trees that nobody holds a list of. It looks for the top of each one: an object
// that is not live and whose parent is absent or live.
void Scene::DiscardStagedOrphans() {
    for (;;) {
        GameObject* orphan = nullptr;
        for (auto& o : _objects) {
            if (o->_live || o->_destroyed) continue;
            Transform* p = o->_transform->_parent;
            if (!p || p->gameObject()._live) {
                orphan = o.get();
                break;
            }
        }
        if (!orphan) return;
        // Destroying a tree reorders _objects, so the search starts again from the beginning.
        DestroyObjectTree(*orphan, false);
    }
}

// Empties the scene but keeps the modules, which are told through OnSceneCleared, and the roots
// marked by DontDestroyOnLoad. It is refused during a frame walk and from hooks of a teardown
// already under way.
void Scene::Clear() {
    if (_walkDepth > 0 || _unloading) {
        Log::Error("Scene::Clear during a frame walk would free the components being walked; use "
                   "SceneManager::LoadScene, which replaces the scene at the end of the frame");
        return;
    }
    _unloading = true;
    _pendingDestroy.clear();  // before the hooks, so that what they destroy later still goes
    std::vector<GameObject*> roots;
    roots.reserve(_roots.size());
    for (Transform* r : _roots)
        if (!r->gameObject()._dontDestroyOnLoad) roots.push_back(&r->gameObject());
    DestroyTrees(roots, true);
    _unloading = false;
    // While _moduleWalk is above zero _moduleOrder must not be re-sorted, or the loop could skip a
    // module or call one twice. The outermost walk merges the waiting modules when it ends.
    _moduleWalk++;
    for (size_t i = 0; i < _moduleOrder.size(); ++i) _moduleOrder[i]->OnSceneCleared();
    if (--_moduleWalk == 0) MergePendingModules();
}

// Only notes the path; EndOfFrame does the loading. A second request in the same frame replaces
// the first.
void Scene::RequestLoad(std::string path) {
    _requestedLoad = std::move(path);
    _loadRequested = true;
}

// --- finding ---------------------------------------------------------------------------------

GameObject* Scene::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view p = nameOrPath;
        if (!p.empty() && p.front() == '/') p.remove_prefix(1);
        size_t slash = p.find('/');
        std::string_view rootName = p.substr(0, slash);
        // Several roots may share a name, so the search goes on until one of them has an active
        // object at the rest of the path.
        for (Transform* r : _roots) {
            if (r->gameObject().name() != rootName || !r->gameObject()._activeInHierarchy) continue;
            if (Transform* t = r->Find(p.substr(slash + 1)); t && t->gameObject()._activeInHierarchy)
                return &t->gameObject();
        }
        return nullptr;
    }
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        if (!found && g.name() == nameOrPath) found = &g;
    }, false);
    return found;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        if (!found && g._tag == tag) found = &g;
    }, false);
    return found;
}

void Scene::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
    out.clear();
    ForEachObject([&](GameObject& g) {
        if (g._tag == tag) out.push_back(&g);
    }, false);
}

// Finds inactive objects as well, unlike the path search above. An empty id is refused because it
// would match whichever object has no id.
GameObject* Scene::FindById(std::string_view id) const {
    if (id.empty()) return nullptr;
    for (auto& o : _objects)
        if (o->_live && !o->_destroyed && o->_sceneId == id) return o.get();
    return nullptr;
}

// Clear looks at this mark on roots only, so a child is detached first; otherwise it would go with
// its root.
void Scene::DontDestroyOnLoad(GameObject& obj) {
    if (obj._transform->parent()) obj._transform->SetParent(nullptr, true);
    obj._dontDestroyOnLoad = true;
}

// Tests _running directly and not the runnable flag, so a component whose Start has not run yet is
// told as well. The size is read again on each turn, as a handler may add components.
void Scene::BroadcastApplicationPause(bool paused) {
    auto& items = _lists[kPause].items;
    for (size_t i = 0; i < items.size(); ++i)
        if (Component* c = items[i]; c && c->_running && !c->_destroyed) c->OnApplicationPause(paused);
}

// --- destruction -----------------------------------------------------------------------------

void Scene::Destroy(Object* obj, float delay) {
    if (!obj) return;
    if (dynamic_cast<Transform*>(obj)) {
        Log::Error("Destroy: a Transform cannot be destroyed; destroy its GameObject instead");
        return;
    }
    _pendingDestroy.push_back({obj->id(), Time::s.time + std::max(0.0f, delay)});
}

void Scene::DestroyImmediate(Object* obj) {
    if (!obj) return;
    if (_unloading) {
        // A hook of the teardown (OnDisable, OnDestroy) destroying something: the objects being
        // torn down go anyway, anything else goes at the end of the frame.
        Destroy(obj);
        return;
    }
    if (_walkDepth > 0) {
        Log::Error("DestroyImmediate during a frame walk; use Destroy, which acts at the end of the frame");
        return;
    }
    if (dynamic_cast<Transform*>(obj)) {
        Log::Error("Destroy: a Transform cannot be destroyed; destroy its GameObject instead");
        return;
    }
    DestroyNow(obj, true);
    CompactLists();
}

// Destroys an object with its tree, or a single component. For a component the order is OnDisable,
// OnDestroy, then release; OnDestroy runs only if Awake was reached.
void Scene::DestroyNow(Object* obj, bool callHooks) {
    if (auto* g = dynamic_cast<GameObject*>(obj)) {
        if (!g->_destroyed) DestroyObjectTree(*g, callHooks);
        return;
    }
    auto* c = dynamic_cast<Component*>(obj);
    if (!c || c->_destroyed) return;
    if (callHooks) {
        DeactivateComponent(*c);
        if (c->_awoken && (c->_hooks & kHookOnDestroy)) c->OnDestroy();
    }
    StopCoroutines(*c);
    c->_destroyed = true;
    UpdateRunnable(*c);
    // Must come before the erase below, which frees the component: the hook lists and
    // _pendingStart hold plain pointers to it.
    CompactLists();
    auto& comps = c->_gameObject->_components;
    auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
    if (it != comps.end()) comps.erase(it);
}

void Scene::DestroyObjectTree(GameObject& root, bool callHooks) {
    if (root._destroyed) return;
    DestroyTrees({&root}, callHooks);
}

void Scene::CollectTree(GameObject& root, std::vector<GameObject*>& out) {
    // Breadth-first without recursion: parents always come before their children.
    size_t first = out.size();
    out.push_back(&root);
    for (size_t i = first; i < out.size(); ++i)
        for (Transform* c : out[i]->_transform->_children) out.push_back(&c->gameObject());
}

// The trees must not overlap, or an object would be collected and freed twice. Everything is still
// allocated while the hooks run, so an OnDestroy can reach other objects of the same trees.
void Scene::DestroyTrees(const std::vector<GameObject*>& trees, bool callHooks) {
    // The hooks of every tree run first, then one compaction of the hook lists and one sweep
    // of the owner list: destroying trees one by one would compact every list per tree.
    if (callHooks) {
        for (GameObject* root : trees) {
            if (root->_destroyed || !root->_activeInHierarchy) continue;
            // Makes RefreshActive work out "inactive" whatever the object's own switch says, so
            // OnDisable runs through the whole tree and its coroutines stop.
            root->_destroyed = true;
            Transform* p = root->_transform->_parent;
            RefreshActive(*root, p ? p->gameObject()._activeInHierarchy : true);
        }
    }
    // Collected only after the OnDisable hooks, which may have moved objects into or out of the
    // trees.
    std::vector<GameObject*> all;
    all.reserve(trees.size());
    for (GameObject* root : trees) CollectTree(*root, all);
    if (callHooks)
        for (GameObject* g : all)
            for (size_t i = 0; i < g->_components.size(); ++i) {
                Component* c = g->_components[i].get();
                if (c->_awoken && !c->_destroyed && (c->_hooks & kHookOnDestroy)) c->OnDestroy();
            }
    // Stops whatever the hooks may have started since, and marks everything before the compaction,
    // which recognises dead components by this flag.
    for (GameObject* g : all) {
        g->_destroyed = true;
        for (auto& c : g->_components) {
            StopCoroutines(*c);
            c->_destroyed = true;
            c->_running = false;
            UpdateRunnable(*c);
        }
    }
    CompactLists();
    // Only the links from surviving parents need cutting here; those inside a tree go with it.
    for (GameObject* root : trees)
        if (Transform* p = root->_transform->_parent) std::erase(p->_children, root->_transform);
    std::erase_if(_roots, [](Transform* t) { return t->gameObject()._destroyed; });
    // Backwards, so children are freed before their parents. The last object fills the gap:
    // removing index 2 of 5 moves index 4 to 2 and updates its _ownerIndex.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        GameObject* g = *it;
        size_t idx = g->_ownerIndex;
        assert(idx < _objects.size() && _objects[idx].get() == g);
        // Taken out first, so that the object is freed only when _objects is consistent again.
        std::unique_ptr<GameObject> owned = std::move(_objects[idx]);
        if (idx + 1 != _objects.size()) {
            _objects[idx] = std::move(_objects.back());
            _objects[idx]->_ownerIndex = idx;
        }
        _objects.pop_back();
        // The children are already freed, so these pointers dangle and must not be there when the
        // Transform is destroyed.
        owned->_transform->_children.clear();
        owned.reset();
    }
}

// Squeezes destroyed components out of the hook lists in place, keeping the order, and moves flags
// and slots along: in [A, dead, B], B goes from slot 2 to slot 1. It reads _destroyed from each
// entry, so it must run before the dead ones are freed, and never inside RunHook, whose index and
// count would no longer fit.
void Scene::CompactLists() {
    for (int h = 0; h < kHookCount; ++h) {
        HookList& l = _lists[h];
        size_t w = 0;
        for (size_t r = 0; r < l.items.size(); ++r) {
            Component* c = l.items[r];
            if (c->_destroyed) continue;
            if (h >= kFirstListed) c->_hookSlots[h - kFirstListed] = static_cast<uint32_t>(w);
            l.items[w] = c;
            l.runnable[w] = l.runnable[r];
            ++w;
        }
        l.items.resize(w);
        l.runnable.resize(w);
    }
    std::erase_if(_pendingStart, [](Component* c) { return c->_destroyed; });
}

// --- coroutines ------------------------------------------------------------------------------

Coroutine::promise_type::Awaiter Coroutine::promise_type::await_transform(WaitForSeconds w) {
    wait = Wait::Scaled;
    wakeAt = Time::timeAsDouble() + w.seconds;
    return {};
}
// The same against the real clock, which runs on regardless of the time scale.
Coroutine::promise_type::Awaiter Coroutine::promise_type::await_transform(WaitForSecondsRealtime w) {
    wait = Wait::Realtime;
    wakeAt = Time::realtimeAsDouble() + w.seconds;
    return {};
}

namespace {
// Resumes the top of the stack until it waits on something not yet due (or ends). Returns
// false when the whole stack finished.
bool RunStack(std::vector<Coroutine::Handle>& stack) {
    while (!stack.empty()) {
        Coroutine::Handle h = stack.back();
        // Cleared so that only what this resume asks for is seen afterwards.
        h.promise().wait = Coroutine::Wait::None;
        h.resume();
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                Log::Error("coroutine ended by an exception: ", e.what());
            } catch (...) {
                Log::Error("coroutine ended by an exception");
            }
            // An exception ends the whole stack: the parents waiting for this child are destroyed
            // too and cannot catch it.
            for (auto x : stack) x.destroy();
            stack.clear();
            return false;
        }
        if (h.done()) {
            h.destroy();
            stack.pop_back();
            continue;  // resume the parent at once
        }
        if (h.promise().wait == Coroutine::Wait::Child) {
            // The handle passes from the promise to the stack, which destroys it from now on. The
            // child starts at once, in the same frame.
            Coroutine::Handle child = h.promise().child;
            h.promise().child = {};
            if (child) {
                stack.push_back(child);
                continue;
            }
            // An empty child leaves nothing to wait for, so the parent simply continues in the
            // next frame.
            h.promise().wait = Coroutine::Wait::Frame;
        }
        return true;
    }
    return false;
}
}  // namespace

// Runs the coroutine at once up to its first wait. The result is 0 if it could not start or
// already ended in that first run. The object must be active, but the component itself may be
// disabled.
CoroutineId Scene::StartCoroutine(Component& owner, Coroutine c) {
    // The handle is ours from here on, so each way out must destroy it or store it in an entry.
    Coroutine::Handle h = c.Release();
    if (!h) return 0;
    if (!owner._gameObject->_activeInHierarchy || owner._destroyed) {
        Log::Warning("StartCoroutine: '", owner.gameObject().name(), "' is inactive; the coroutine does not start");
        h.destroy();
        return 0;
    }
    std::unique_ptr<CoEntry> e;
    if (!_coroutinePool.empty()) {
        e = std::move(_coroutinePool.back());
        _coroutinePool.pop_back();
        *e = CoEntry{};
    } else {
        e = std::make_unique<CoEntry>();
    }
    e->id = _nextCoroutine++;
    e->owner = &owner;
    e->stack.push_back(h);
    e->suspendFrame = _frame;
    CoroutineId id = e->id;
    // The first run may start other coroutines and make the vector reallocate; the entry itself
    // does not move.
    CoEntry* raw = e.get();
    _coroutines.push_back(std::move(e));
    raw->running = true;
    bool alive = RunStack(raw->stack);
    raw->running = false;
    // Covers both a finished stack and one that was stopped from inside while it ran; the latter
    // still holds handles to destroy.
    if (!alive || raw->stopped) {
        for (auto x : raw->stack) x.destroy();
        raw->stack.clear();
        raw->stopped = true;
    }
    return alive ? id : 0;
}

void Scene::StopCoroutine(CoroutineId id) {
    for (auto& e : _coroutines)
        if (e->id == id && !e->stopped) {
            e->stopped = true;
            if (!e->running) {
                for (auto x : e->stack) x.destroy();
                e->stack.clear();
            }
        }
}

// Matches by owner address, so it has to run before a component is freed; both ways of destroying
// one do so.
void Scene::StopCoroutines(const Component& owner) {
    for (auto& e : _coroutines)
        if (e->owner == &owner && !e->stopped) {
            e->stopped = true;
            if (!e->running) {
                for (auto x : e->stack) x.destroy();
                e->stack.clear();
            }
        }
}

size_t Scene::coroutineCount() const {
    size_t n = 0;
    for (auto& e : _coroutines) n += !e->stopped;
    return n;
}

// Resumes whatever is due, in the order of starting. Coroutines started during the loop are
// reached by it but skipped, since their suspendFrame equals _frame.
void Scene::ResumeCoroutines() {
    double now = Time::s.time, real = Time::s.realtime;
    for (size_t i = 0; i < _coroutines.size(); ++i) {
        CoEntry* e = _coroutines[i].get();
        if (e->stopped || e->stack.empty() || e->suspendFrame >= _frame) continue;
        auto& p = e->stack.back().promise();
        bool ready = false;
        switch (p.wait) {
            case Coroutine::Wait::None:
            case Coroutine::Wait::Frame:
            case Coroutine::Wait::Child: ready = true; break;
            // The small slack keeps rounding from costing a wait one more frame.
            case Coroutine::Wait::Scaled: ready = now + 1e-6 >= p.wakeAt; break;
            case Coroutine::Wait::Realtime: ready = real + 1e-6 >= p.wakeAt; break;
            // The condition is called once a frame until it holds; an empty one counts as true.
            case Coroutine::Wait::Until: ready = !p.until || p.until(); break;
        }
        if (!ready) continue;
        e->running = true;
        bool alive = RunStack(e->stack);
        e = _coroutines[i].get();  // the vector may have grown
        e->running = false;
        e->suspendFrame = _frame;
        if (!alive || e->stopped) {
            for (auto x : e->stack) x.destroy();
            e->stack.clear();
            e->stopped = true;
        }
    }
    // Recycle finished entries, keeping order.
    size_t w = 0;
    for (size_t r = 0; r < _coroutines.size(); ++r) {
        if (_coroutines[r]->stopped && !_coroutines[r]->running) {
            _coroutinePool.push_back(std::move(_coroutines[r]));
        } else {
            if (w != r) _coroutines[w] = std::move(_coroutines[r]);
            ++w;
        }
    }
    _coroutines.resize(w);
}

// --- frame -----------------------------------------------------------------------------------

void Scene::ForEachModule(void (SceneModule::*fn)()) {
    _moduleWalk++;
    for (size_t i = 0; i < _moduleOrder.size(); ++i) (_moduleOrder[i]->*fn)();
    if (--_moduleWalk == 0) MergePendingModules();
}

// The sort is stable: modules of equal order() keep the order in which they were added, and a new
// one goes after the existing ones of its order.
void Scene::MergePendingModules() {
    if (_pendingModules.empty()) return;
    for (SceneModule* m : _pendingModules) _moduleOrder.push_back(m);
    _pendingModules.clear();
    std::stable_sort(_moduleOrder.begin(), _moduleOrder.end(),
                     [](SceneModule* a, SceneModule* b) { return a->order() < b->order(); });
}

void Scene::NotifyLayerChanged(GameObject& obj, int oldLayer) {
    _moduleWalk++;
    for (size_t i = 0; i < _moduleOrder.size(); ++i) _moduleOrder[i]->OnLayerChanged(obj, oldLayer);
    if (--_moduleWalk == 0) MergePendingModules();
}

// Calls one hook on the components listed when the walk starts; those added meanwhile wait for the
// next walk. Indexing through the vectors stays valid when a hook adds components and they
// reallocate.
void Scene::RunHook(HookIndex h, void (Component::*fn)()) {
    auto& items = _lists[h].items;
    size_t n = items.size();
    _walkDepth++;
    const auto& runnable = _lists[h].runnable;
    for (size_t i = 0; i < n; ++i) {
        // The flag is the component's state (idle components are never touched): started,
        // running and not destroyed, as it is at this moment of the walk.
        assert(runnable[i] == HookMayRun(*items[i]));
        if (runnable[i]) (items[i]->*fn)();
    }
    _walkDepth--;
}

void Scene::RunStarts() {
    if (_pendingStart.empty()) return;
    _walkDepth++;
    // The size is read again on each turn, so a component activated by another's Start gets its
    // own Start in the same pass.
    for (size_t i = 0; i < _pendingStart.size(); ++i) {
        Component* c = _pendingStart[i];
        if (c->_started || c->_destroyed || !c->_running) continue;
        // Set before Start together with the flag, so Start is not called twice and the per-frame
        // hooks are open to the component from here on.
        c->_started = true;
        UpdateRunnable(*c);
        if (c->_hooks & kHookStart) c->Start();
    }
    _walkDepth--;
    // Started ones are done; one switched off again before its Start waits for its next
    // activation, which queues it again.
    std::erase_if(_pendingStart, [](Component* c) {
        if (c->_started || c->_destroyed) return true;
        // Off when its turn came but switched on again by a later Start: it stays, because
        // _startQueued is still set and ActivateComponent would not queue it again.
        if (c->_running) return false;
        c->_startQueued = false;
        return true;
    });
}

// Spends the frame's scaled time in equal steps and carries the rest over. With 0.005 left, a
// delta of 0.04 and a step of 0.02, it runs twice and keeps 0.005. A short frame may run no step
// at all.
void Scene::RunFixedSteps() {
    auto& t = Time::s;
    t.accumulator += t.delta;
    // The slack lets a sum just below a full step through. A step length of 0 would never use up
    // the accumulator, so it ends the loop.
    while (t.accumulator + 1e-9 >= t.fixedDelta && t.fixedDelta > 0) {
        t.accumulator -= t.fixedDelta;
        t.fixedTime += t.fixedDelta;
        t.inFixed = true;
        RunHook(kFixed, &Component::FixedUpdate);
        _walkDepth++;
        ForEachModule(&SceneModule::OnFixedStep);
        _walkDepth--;
        t.inFixed = false;
    }
    // The slack can leave the accumulator a hair below zero.
    if (t.accumulator < 0) t.accumulator = 0;
}

// Samples are in seconds and printed as milliseconds. The result is cut to fit `size`, and the
// caller's buffer is returned so that the call can be used directly as an argument.
const char* FormatFrameTimes(const FrameTimings& t, char* out, size_t size) {
    char draw[64] = "none";
    if (t.draw.count() > 0) std::snprintf(draw, sizeof draw, "%.3f ms median, %.3f ms p99", t.draw.Median() * 1e3, t.draw.P99() * 1e3);
    std::snprintf(out, size, "frame step %.3f ms median, %.3f ms p99; fixed steps %.3f ms median, %.3f ms p99; drawing %s",
                  t.step.Median() * 1e3, t.step.P99() * 1e3, t.fixed.Median() * 1e3, t.fixed.P99() * 1e3, draw);
    return out;
}

// One full frame; the order of the calls below is what components and modules rely on. The clocks
// move first, so each hook of the frame sees the same time.
void Scene::Step(double realDelta) {
    const double started = Now();
    g_active = this;
    _frame++;
    auto& t = Time::s;
    t.frameCount++;
    if (_hooks.pollInput) _hooks.pollInput();
    if (realDelta < 0) realDelta = 0;
    // Caps a long frame, and so the number of fixed steps it can cause. With a cap of 0.1 and a
    // scale of 0.5, a hitch of 2 seconds adds 2 to realtime, 0.1 to unscaledTime and 0.05 to time.
    double unscaled = std::min(realDelta, t.maxDelta);
    t.realtime += realDelta;
    t.unscaledDelta = unscaled;
    t.unscaledTime += unscaled;
    t.delta = t.held ? 0 : unscaled * t.timeScale;
    t.time += t.delta;

    RunStarts();
    const double fixedStarted = Now();
    RunFixedSteps();
    _timings.fixed.Add(Now() - fixedStarted);
    // Components activated during the fixed steps get their Start before this frame's Update.
    RunStarts();
    _walkDepth++;
    ForEachModule(&SceneModule::OnPreUpdate);
    _walkDepth--;
    RunHook(kUpdate, &Component::Update);
    _walkDepth++;  // a coroutine is a hook too: it must not clear the scene under its owner
    ResumeCoroutines();
    _walkDepth--;
    _walkDepth++;
    ForEachModule(&SceneModule::OnPostUpdate);
    _walkDepth--;
    RunHook(kLate, &Component::LateUpdate);
    _walkDepth++;
    ForEachModule(&SceneModule::OnPostLateUpdate);
    if (_hooks.render) {
        const double drawStarted = Now();
        _hooks.render();
        _timings.draw.Add(Now() - drawStarted);
    }
    _walkDepth--;
    RunHook(kGUI, &Component::OnGUI);
    // _walkDepth is back to its value before the frame, so objects can be freed now.
    EndOfFrame();
    _timings.step.Add(Now() - started);
}

// Keeps input, the real clock and drawing going while the game stands still: no hooks, coroutines,
// frame count or deferred destruction. A realtime wait can run out meanwhile, but its coroutine
// resumes only in the next Step.
void Scene::StepPaused(double realDelta) {
    g_active = this;
    auto& t = Time::s;
    if (_hooks.pollInput) _hooks.pollInput();
    if (realDelta > 0) t.realtime += realDelta;
    t.unscaledDelta = 0;
    t.delta = 0;
    _walkDepth++;
    if (_hooks.render) _hooks.render();
    _walkDepth--;
}

void Scene::EndOfFrame() {
    if (!_pendingDestroy.empty()) {
        // Due entries are moved out first, because the hooks of dying objects may call Destroy and
        // append to _pendingDestroy. Such requests wait for the end of the next frame.
        _dueScratch.clear();
        double now = Time::s.time + 1e-6;  // delays are single precision
        size_t w = 0;
        for (size_t r = 0; r < _pendingDestroy.size(); ++r) {
            if (_pendingDestroy[r].at <= now) _dueScratch.push_back(_pendingDestroy[r]);
            else _pendingDestroy[w++] = _pendingDestroy[r];
        }
        _pendingDestroy.resize(w);
        for (auto& d : _dueScratch)
            if (Object* o = detail::ResolveObject(d.id)) DestroyNow(o, true);
    }
    ForEachModule(&SceneModule::OnEndOfFrame);
    if (_loadRequested) {
        // Cleared before the loader runs, so a request made while loading is kept for the next
        // frame.
        _loadRequested = false;
        std::string path = std::move(_requestedLoad);
        if (!loader) Log::Error("scene load of '", path, "' requested, but no loader is set");
        else loader(*this, path);
    }
}

// =============================================================================================

void Destroy(Object* obj, float delay) {
    if (!obj) return;
    if (auto* g = dynamic_cast<GameObject*>(obj)) g->scene().Destroy(obj, delay);
    else if (auto* c = dynamic_cast<Component*>(obj)) c->scene().Destroy(obj, delay);
}
void DontDestroyOnLoad(GameObject& obj) { obj.scene().DontDestroyOnLoad(obj); }

// --- SceneManager ----------------------------------------------------------------------------

namespace {
// A local static is built on first use, so it is ready even if another file's static initialiser
// asks for it.
std::vector<std::string>& BuildList() {
    static std::vector<std::string> list;
    return list;
}
// File name without directory and last extension: "levels/Forest.scene" gives "Forest", and
// "a.b.json" gives "a.b".
std::string StemOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

void SceneManager::SetBuildList(std::vector<std::string> paths) { BuildList() = std::move(paths); }
const std::vector<std::string>& SceneManager::buildList() { return BuildList(); }

// Nothing is loaded yet when this returns: the active scene loads at the end of its frame. Without
// an active scene the call does nothing.
void SceneManager::LoadScene(int index) {
    Scene* s = Scene::active();
    if (!s) return;
    if (index < 0 || index >= static_cast<int>(BuildList().size())) {
        Log::Error("LoadScene: no scene with build index ", index, " (", BuildList().size(), " in the build list)");
        return;
    }
    s->RequestLoad(BuildList()[static_cast<size_t>(index)]);
}

// Accepts the full path or the bare file name. If two paths share a file name, the earlier one in
// the build list wins.
void SceneManager::LoadScene(std::string_view name) {
    Scene* s = Scene::active();
    if (!s) return;
    for (auto& p : BuildList())
        if (p == name || StemOf(p) == name) {
            s->RequestLoad(p);
            return;
        }
    Log::Error("LoadScene: no scene named '", name, "' in the build list");
}

// Compares whole paths, so a scene loaded under a path spelled differently from the list gives -1.
int SceneManager::activeBuildIndex() {
    Scene* s = Scene::active();
    if (!s) return -1;
    auto& l = BuildList();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == s->path()) return static_cast<int>(i);
    return -1;
}

std::string SceneManager::activeName() {
    Scene* s = Scene::active();
    return s ? StemOf(s->path()) : std::string();
}

}  // namespace engine
