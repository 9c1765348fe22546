#pragma once
// Component: a behaviour attached to a GameObject. Hooks are virtual; a frame visits only the
// components whose type overrides a hook (detected at registration), and only while the
// component is enabled and its object active in the hierarchy.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/any.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace engine {

class GameObject;
class Transform;
class Scene;
class Collider;
struct Collision;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    Scene& scene() const;
    const TypeInfo* type() const { return _type; }
    const char* typeName() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool started() const { return _started; }
    bool _destroyedFlag() const { return _destroyed; }
    bool awoken() const { return _awoken; }

    // --- lifecycle hooks --------------------------------------------------------------------
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnGUI() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*c*/) {}
    virtual void OnCollisionStay(const Collision& /*c*/) {}
    virtual void OnCollisionExit(const Collision& /*c*/) {}
    // One of the component's Watched fields took a new value (engine/core/watched.h).
    virtual void OnFieldChanged() {}

    // --- timed sequences --------------------------------------------------------------------
    CoroutineId StartCoroutine(Coroutine c);
    void StopCoroutine(CoroutineId id);
    void StopAllCoroutines();
    // Calls a reflected method of this component (or a function) after `delay` scaled seconds.
    void Invoke(std::string_view method, float delay);
    void Invoke(std::function<void()> fn, float delay);
    void CancelInvoke();
    bool IsInvoking() const;

    // --- convenience ------------------------------------------------------------------------
    template <class T> T* GetComponent() const;
    void SendMessage(std::string_view message, const Any& arg = {}, bool required = false) const;
    // Which hooks the component's type overrides (HookBits): events skip components that
    // would only run the empty default.
    uint32_t hooks() const { return _hooks; }

private:
    REFLECTED_FRIEND;
    friend class GameObject;
    friend class Scene;
    template <class T> friend class RunningList;
    static constexpr uint32_t kNoListSlot = 0xffffffffu;
    GameObject* _gameObject = nullptr;
    const TypeInfo* _type = nullptr;
    uint32_t _hooks = 0;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _running = false;  // OnEnable ran without a matching OnDisable: hooks may run
    bool _destroyed = false;
    bool _startQueued = false;  // waiting in the scene's list of Starts to run
    uint32_t _listSlot = kNoListSlot;  // place in its type's RunningList, if it keeps one
    // Place in each of the scene's per-frame hook lists it is in (FixedUpdate, Update,
    // LateUpdate, OnGUI, OnApplicationPause), where the list keeps whether its hook may run.
    uint32_t _hookSlots[5] = {kNoListSlot, kNoListSlot, kNoListSlot, kNoListSlot, kNoListSlot};
    std::vector<CoroutineId> _invokes;  // pending Invoke calls
};

namespace detail {
template <class T> constexpr uint32_t HookMaskOf() {
    uint32_t m = 0;
#define ENGINE_HOOK(Name, Bit, Sig) \
    if constexpr (!std::is_same_v<decltype(&T::Name), Sig>) m |= Bit;
    ENGINE_HOOK(Awake, kHookAwake, void (Component::*)())
    ENGINE_HOOK(OnEnable, kHookOnEnable, void (Component::*)())
    ENGINE_HOOK(Start, kHookStart, void (Component::*)())
    ENGINE_HOOK(FixedUpdate, kHookFixedUpdate, void (Component::*)())
    ENGINE_HOOK(Update, kHookUpdate, void (Component::*)())
    ENGINE_HOOK(LateUpdate, kHookLateUpdate, void (Component::*)())
    ENGINE_HOOK(OnDisable, kHookOnDisable, void (Component::*)())
    ENGINE_HOOK(OnDestroy, kHookOnDestroy, void (Component::*)())
    ENGINE_HOOK(OnGUI, kHookOnGUI, void (Component::*)())
    ENGINE_HOOK(OnApplicationPause, kHookOnApplicationPause, void (Component::*)(bool))
    ENGINE_HOOK(OnTriggerEnter, kHookTrigger, void (Component::*)(Collider&))
    ENGINE_HOOK(OnTriggerStay, kHookTrigger, void (Component::*)(Collider&))
    ENGINE_HOOK(OnTriggerExit, kHookTrigger, void (Component::*)(Collider&))
    ENGINE_HOOK(OnCollisionEnter, kHookCollision, void (Component::*)(const Collision&))
    ENGINE_HOOK(OnCollisionStay, kHookCollision, void (Component::*)(const Collision&))
    ENGINE_HOOK(OnCollisionExit, kHookCollision, void (Component::*)(const Collision&))
#undef ENGINE_HOOK
    return m;
}
}  // namespace detail

}  // namespace engine
