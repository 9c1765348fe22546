#pragma once
// Scene: owns the GameObjects of a level and runs the frame.
//
// One frame (Step), in this order:
//   1. poll input (the frame hooks' pollInput);
//   2. advance time: the frame step (real elapsed, or a headless run's fixed frame time),
//      capped at Time::maximumDeltaTime, times Time::timeScale;
//   3. Start for components that have not started, then the due fixed steps, each:
//      FixedUpdate of every component, then the modules' fixed step (physics: the world step,
//      poses written back, trigger and collision events);
//   4. Start for components that have not started (those created during the fixed steps);
//   5. modules' pre-update (interface pointer events), Update, then coroutines resume;
//   6. modules' post-update (animators advance and write poses and root motion);
//   7. LateUpdate;
//   8. render (the frame hooks' render), then OnGUI;
//   9. end of frame: destructions that are due, then a requested scene load.
//
// Creating, destroying and re-parenting while a hook list is walked is safe: new components
// join the lists for the next frame, destroyed ones are skipped and removed at the end.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/frame_times.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

class Scene;

// A per-scene system (physics world, animation, interface events, renderer bookkeeping).
// Created on first use through Scene::GetModule<M>().
class SceneModule {
public:
    explicit SceneModule(Scene& scene) : _scene(scene) {}
    virtual ~SceneModule() = default;
    Scene& scene() const { return _scene; }

    virtual void OnFixedStep() {}       // after every component's FixedUpdate
    virtual void OnPreUpdate() {}       // before Update (after Start)
    virtual void OnPostUpdate() {}      // after Update and coroutines, before LateUpdate
    virtual void OnPostLateUpdate() {}  // after LateUpdate, before render
    virtual void OnEndOfFrame() {}      // after destructions
    virtual void OnSceneCleared() {}    // the scene's objects were replaced by a load
    virtual void OnLayerChanged(GameObject& /*obj*/, int /*oldLayer*/) {}  // a live object's layer changed
    // Lower runs first within a phase.
    virtual int order() const { return 0; }

private:
    Scene& _scene;
};

struct FrameHooks {
    std::function<void()> pollInput;
    std::function<void()> render;
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene game code reaches through statics (the last scene created or made active).
    static Scene* active();
    void MakeActive();

    // --- objects ----------------------------------------------------------------------------
    GameObject& CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
    const std::vector<Transform*>& roots() const { return _roots; }
    // Destroys a GameObject (with its children) or a component at the end of the frame in
    // which `delay` scaled seconds have passed.
    void Destroy(Object* obj, float delay = 0);
    // Destroys at once (tests and tools; never while the scene walks hook lists).
    void DestroyImmediate(Object* obj);
    // Deep copy of `original` and its children with references inside the copy remapped.
    // A copy that would take the scene past objectLimit() objects is refused with an error
    // naming the original, and null is returned.
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr, bool worldPositionStays = false);
    GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    void DontDestroyOnLoad(GameObject& obj);
    // Objects the scene owns (live, staged and inactive ones alike).
    size_t objectCount() const { return _objects.size(); }
    // The most objects a scene may hold through copies made at run time, and the most one
    // load may create (SceneLoader); process-wide.
    static size_t objectLimit();
    static void SetObjectLimit(size_t limit);

    // Active objects only. Find takes a name or a path "Root/Child".
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
    // Any object (active or not) by scene-file id.
    GameObject* FindById(std::string_view id) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;
    // Every live object in depth-first order (roots in order, children in order). Allocates
    // nothing; objects created during the walk may or may not be visited.
    template <class F> void ForEachObject(F&& fn, bool includeInactive = true) const {
        for (size_t i = 0; i < _roots.size(); ++i) WalkTree(*_roots[i], fn, includeInactive);
    }

    // --- frame ------------------------------------------------------------------------------
    void SetFrameHooks(FrameHooks hooks) { _hooks = std::move(hooks); }
    // Runs one frame whose real length is `realDelta` seconds.
    void Step(double realDelta);
    // A frame of a paused level (an editor's view of it): input is polled and the scene is
    // drawn, real time advances, and no component hook, module step or coroutine runs.
    void StepPaused(double realDelta);
    int frameIndex() const { return _frame; }
    // Real durations of the recent frames' steps, fixed steps and drawing.
    const FrameTimings& timings() const { return _timings; }
    FrameTimings& timings() { return _timings; }
    // The ids of transforms watched on `channel` that may have moved since the last call
    // (Transform::Watch), each once per watch; `out` is cleared first. Ids of destroyed
    // objects resolve to null.
    void TakeMovedTransforms(int channel, std::vector<ObjectId>& out) {
        out.clear();
        out.swap(_movedTransforms[channel]);
    }
    bool walking() const { return _walkDepth > 0; }

    // --- modules ----------------------------------------------------------------------------
    template <class M> M& GetModule();
    template <class M> M* FindModule() const;

    // --- messages to all components ---------------------------------------------------------
    void BroadcastApplicationPause(bool paused);

    // --- loading (used by the scene loader and SceneManager) ---------------------------------
    // Objects created while staging are invisible: no hooks run until Commit.
    void BeginStaging();
    void EndStaging();
    bool staging() const { return _staging > 0; }
    // True while the scene's objects are being torn down by a load or the scene's end: systems
    // skip notifications (trigger exits and the like) that only make sense in a running level.
    bool unloading() const { return _unloading; }
    // Makes staged root objects live: activation state, Awake, OnEnable.
    void Commit(const std::vector<GameObject*>& stagedRoots);
    // Deletes staged objects silently (a failed load).
    void Discard(const std::vector<GameObject*>& stagedRoots);
    // Deletes every staged object that is not live (after a failed build).
    void DiscardStagedOrphans();
    // Destroys every object not marked DontDestroyOnLoad, at once. Refused (with an error)
    // from inside a hook: use SceneManager::LoadScene, which acts at the end of the frame.
    void Clear();
    // Requests that `path` replace this scene's objects at the end of the frame.
    void RequestLoad(std::string path);
    const std::string& path() const { return _path; }
    void SetPath(std::string p) { _path = std::move(p); }
    // Called at the end of the frame for a requested load; returns false on failure.
    std::function<bool(Scene&, const std::string&)> loader;

    // --- coroutines (through Component) -----------------------------------------------------
    CoroutineId StartCoroutine(Component& owner, Coroutine c);
    void StopCoroutine(CoroutineId id);
    void StopCoroutines(const Component& owner);
    size_t coroutineCount() const;

private:
    friend class GameObject;
    friend class Transform;
    friend class Component;

    template <class F> static void WalkTree(Transform& t, F& fn, bool includeInactive) {
        GameObject& g = t.gameObject();
        if (!includeInactive && !g.activeInHierarchy()) return;
        fn(g);
        const auto& children = t.children();
        for (size_t i = 0; i < children.size(); ++i) WalkTree(*children[i], fn, includeInactive);
    }

    // The components whose type overrides a hook, in the order they joined, and next to each
    // whether its hook may run now (started, running, not destroyed): a walk reads the flags
    // in one run of memory and touches only the components that run. The flags follow every
    // change of those three states (UpdateRunnable).
    struct HookList {
        std::vector<Component*> items;
        std::vector<uint8_t> runnable;
    };
    enum HookIndex { kAwake, kStart, kFixed, kUpdate, kLate, kGUI, kPause, kHookCount };
    static constexpr int kFirstListed = kFixed;  // the lists a component keeps a slot in

    void RegisterComponent(Component& c);
    void UpdateRunnable(Component& c);
    static bool HookMayRun(const Component& c) { return c._running && c._started && !c._destroyed; }
    void OnParentChanged(GameObject& obj, Transform* oldParent);
    void RefreshActive(GameObject& obj, bool parentActive);
    void ActivateComponent(Component& c);
    void DeactivateComponent(Component& c);
    void RunStarts();
    void RunHook(HookIndex h, void (Component::*fn)());
    void RunFixedSteps();
    void ResumeCoroutines();
    void EndOfFrame();
    void CompactLists();
    void DestroyNow(Object* obj, bool callHooks);
    void DestroyObjectTree(GameObject& obj, bool callHooks);
    // Destroys whole trees (roots of the scene or of subtrees, none inside another) at once.
    void DestroyTrees(const std::vector<GameObject*>& trees, bool callHooks);
    static void CollectTree(GameObject& root, std::vector<GameObject*>& out);
    void ForEachModule(void (SceneModule::*fn)());
    void NotifyLayerChanged(GameObject& obj, int oldLayer);
    GameObject* StageCopy(const GameObject& original, Transform* parent);

    std::vector<std::unique_ptr<GameObject>> _objects;  // owned, any order
    std::vector<Transform*> _roots;                       // live root transforms in order
    HookList _lists[kHookCount];
    std::vector<Component*> _pendingStart;
    struct PendingDestroy {
        ObjectId id;
        double at;
    };
    std::vector<PendingDestroy> _pendingDestroy;
    std::vector<PendingDestroy> _dueScratch;
    std::vector<Transform*> _refreshStack;     // RefreshActive's copies of child lists
    std::vector<ObjectId> _movedTransforms[Transform::kWatchChannels];  // watched transforms that moved

    struct CoEntry;
    std::vector<std::unique_ptr<CoEntry>> _coroutines;
    std::vector<std::unique_ptr<CoEntry>> _coroutinePool;
    CoroutineId _nextCoroutine = 1;

    // Keyed by the module's type: found by the address of its type_info first (one per type
    // in a program), by name only when that misses (types seen through two shared objects).
    std::vector<std::pair<const std::type_info*, std::unique_ptr<SceneModule>>> _modules;
    std::vector<SceneModule*> _moduleOrder;
    std::vector<SceneModule*> _pendingModules;  // created during a module walk; join after it
    int _moduleWalk = 0;
    void MergePendingModules();

    FrameHooks _hooks;
    FrameTimings _timings;
    std::string _path;
    std::string _requestedLoad;
    bool _loadRequested = false;
    int _staging = 0;
    bool _unloading = false;
    int _walkDepth = 0;
    int _frame = 0;
};

// Destroys an object or component of its scene (end of frame, after `delay`).
void Destroy(Object* obj, float delay = 0);
void DontDestroyOnLoad(GameObject& obj);

// The build list of scenes (index 0 the loading screen, 1 the game) and scene loads.
class SceneManager {
public:
    static void SetBuildList(std::vector<std::string> paths);
    static const std::vector<std::string>& buildList();
    // Loads at the end of the current frame into the active scene. Unknown: logs an error.
    static void LoadScene(int buildIndex);
    static void LoadScene(std::string_view nameOrPath);
    // Build index of the active scene's file, or -1.
    static int activeBuildIndex();
    static std::string activeName();
};

// --- templates -------------------------------------------------------------------------------

template <class M> M& Scene::GetModule() {
    if (M* m = FindModule<M>()) return *m;
    auto owned = std::make_unique<M>(*this);
    M* raw = owned.get();
    _modules.emplace_back(&typeid(M), std::move(owned));
    _pendingModules.push_back(raw);
    if (_moduleWalk == 0) MergePendingModules();
    return *raw;
}

template <class M> M* Scene::FindModule() const {
    const std::type_info* type = &typeid(M);
    for (auto& [t, m] : _modules)
        if (t == type) return static_cast<M*>(m.get());
    for (auto& [t, m] : _modules)
        if (*t == *type) return static_cast<M*>(m.get());
    return nullptr;
}

template <class T> T* Scene::FindObjectOfType(bool includeInactive) const {
    for (Transform* r : _roots)
        if (T* t = r->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> void Scene::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
    for (Transform* r : _roots) r->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace engine
