#pragma once
// GameObject: a named node of a scene with a tag, a physics layer, an active flag and its
// components. The Transform is always the first component.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

class GameObject final : public Object {
public:
    ~GameObject() override;

    const std::string& name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }
    // Physics layer 0-31. Setting the value it already has changes nothing.
    int layer() const { return _layer; }
    void SetLayer(int layer);
    // Id from the scene file (references and dumps use it); empty when none.
    const std::string& sceneId() const { return _sceneId; }
    void SetSceneId(std::string id) { _sceneId = std::move(id); }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    Transform& transform() const { return *_transform; }
    Scene& scene() const { return *_scene; }
    bool destroyed() const { return _destroyed; }
    // Survives scene loads (only for root objects; a child is moved to the root).
    bool dontDestroyOnLoad() const { return _dontDestroyOnLoad; }

    // --- components -------------------------------------------------------------------------
    template <class T> T& AddComponent();
    Component* AddComponent(const TypeInfo& type);
    template <class T> T* GetComponent() const;
    Component* GetComponent(const TypeInfo& type) const;
    template <class T> void GetComponents(std::vector<T*>& out) const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    // Calls the handler named `message` of every enabled component of this object that has
    // one. A required message that nobody handles logs an error naming object and message.
    void SendMessage(std::string_view message, const Any& arg = {}, bool required = false) const;
    // The same for this object and all of its active descendants; a required message is
    // reported once when no component anywhere in the subtree handles it.
    void BroadcastMessage(std::string_view message, const Any& arg = {}, bool required = false) const;

    // Path of names from the root, "Root/Child/Leaf", for messages.
    std::string path() const;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    GameObject(Scene& scene, std::string name);
    Component* Attach(std::unique_ptr<Component> c, const TypeInfo* type, uint32_t hooks);
    // Calls the handlers on this object (and its active descendants when `deep`); true when
    // at least one component received the message.
    bool DeliverMessage(uint64_t hash, std::string_view message, const Any& arg, bool deep) const;

    Scene* _scene;
    std::string _name;
    std::string _tag = "Untagged";
    std::string _sceneId;
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;  // set when committed into the scene
    bool _live = false;               // committed: hooks run
    bool _destroyed = false;
    bool _dontDestroyOnLoad = false;
    Transform* _transform = nullptr;
    size_t _ownerIndex = 0;  // position in the scene's object list
    std::vector<std::unique_ptr<Component>> _components;
};

// --- templates -------------------------------------------------------------------------------

template <class T> T& GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    T* raw = c.get();
    Attach(std::move(c), TypeOf<T>(), detail::HookMaskOf<T>());
    return *raw;
}

template <class T> T* GameObject::GetComponent() const {
    if constexpr (std::is_final_v<T>) {
        // A type nothing derives from is found by its registered type, without a cast: the
        // motors and the AI ask for components every frame.
        if (const TypeInfo* type = TypeOf<T>()) {
            for (auto& c : _components)
                if (!c->_destroyed && c->_type == type) return static_cast<T*>(c.get());
            return nullptr;
        }
    }
    for (auto& c : _components)
        if (!c->_destroyed)
            if (T* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> void GameObject::GetComponents(std::vector<T*>& out) const {
    for (auto& c : _components)
        if (!c->_destroyed)
            if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : _transform->children())
        if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return;
    GetComponents<T>(out);
    for (Transform* child : _transform->children())
        child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

template <class T> T* GameObject::GetComponentInParent() const {
    for (const Transform* t = _transform; t; t = t->parent())
        if (T* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return _gameObject->GetComponent<T>(); }

}  // namespace engine
