// Instantiate: deep copy of an object tree through reflection, with references that point into
// the copied tree remapped to the copies.
#include <unordered_map>

#include "engine/core/event_list.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

namespace {
using Map = std::unordered_map<const Object*, Object*>;

// Walks a value by its kind, descending through records, lists and event bindings until it reaches
// references, and rewrites those in place.
void Remap(const ValueType& t, void* v, const Map& map) {
    switch (t.kind) {
        case ValueKind::Ref: {
            Object* o = t.refGet(v);
            if (!o) return;
            auto it = map.find(o);
            // A reference to something outside the copied tree is not in the map and keeps its
            // target, so original and copy share it.
            if (it != map.end()) t.refSet(v, it->second);
            return;
        }
        case ValueKind::Record:
            for (auto& f : t.fields) Remap(*f.type, f.Get(v), map);
            return;
        case ValueKind::List: {
            size_t n = t.listSize(v);
            for (size_t i = 0; i < n; ++i) Remap(*t.element, t.listAt(v, i), map);
            return;
        }
        case ValueKind::Event:
            for (auto& b : static_cast<EventList*>(v)->bindings) Remap(ValueTypeOf<Ref<Object>>(), &b.target, map);
            return;
        default: return;
    }
}

// Copies depth first, each object before its children. The map takes objects, transforms and
// components, since a reference may name any of them; pairs lists only the components, whose
// fields StageCopy remaps afterwards.
GameObject* CopyTree(Scene& scene, const GameObject& src, Transform* parent, Map& map,
                     std::vector<std::pair<const Component*, Component*>>& pairs) {
    GameObject& g = scene.CreateGameObject(src.name(), parent);
    map[&src] = &g;
    map[&src.transform()] = &g.transform();
    g.SetTag(src.tag());
    g.SetLayer(src.layer());
    // The object's own flag is copied, not its state in the hierarchy, so a child that is off only
    // because of its parent does not become switched off itself.
    g.SetActive(src.activeSelf());
    g.transform().SetLocalPositionAndRotation(src.transform().localPosition(), src.transform().localRotation());
    g.transform().SetLocalScale(src.transform().localScale());
    for (auto& c : src.components()) {
        // The new object already has its Transform, and destroyed components are not carried over.
        if (c.get() == &src.transform() || c->_destroyedFlag()) continue;
        const TypeInfo* type = c->type();
        if (!type || !type->create) {
            Log::Error("Instantiate: component ", c->typeName(), " of '", src.name(), "' is not reflected and is not copied");
            continue;
        }
        Component* copy = g.AddComponent(*type);
        if (!copy) continue;
        std::vector<const FieldInfo*> fields;
        type->AllFields(fields);
        // Fields not marked designer, or without a copy function, keep what the new component was
        // constructed with. Copied references still point into the original tree at this stage.
        for (const FieldInfo* f : fields)
            if (f->designer && f->type->copy) f->type->copy(f->Get(copy), f->Get(const_cast<Component*>(c.get())));
        map[c.get()] = copy;
        pairs.emplace_back(c.get(), copy);
    }
    for (Transform* child : src.transform().children()) CopyTree(scene, child->gameObject(), &g.transform(), map, pairs);
    return &g;
}
}  // namespace

// Copies `original` staged, remaps references inside the copy, attaches it under `parent`
// (still staged, so invisible) and returns the root; the caller places it and commits.
GameObject* Scene::StageCopy(const GameObject& original, Transform* parent) {
    Map map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    BeginStaging();
    // Copied without the parent, which is linked only after the walk: if it lies inside the
    // original, its child list must not grow while being walked.
    GameObject* root = CopyTree(*this, original, nullptr, map, pairs);
    EndStaging();
    std::vector<const FieldInfo*> fields;
    // Remapping waits until the whole tree exists, because a component on the root may refer to
    // the last child, which is mapped only at the end.
    for (auto& [src, copy] : pairs) {
        fields.clear();
        copy->type()->AllFields(fields);
        for (const FieldInfo* f : fields) Remap(*f->type, f->Get(copy), map);
    }
    if (parent) {
        // Both directions are linked by hand and the local pose is left as copied, so the root
        // takes its original's local pose under the new parent.
        root->transform()._parent = parent;
        parent->_children.push_back(&root->transform());
    }
    root->transform()._dirty = false;
    root->transform().MarkDirty();
    return root;
}

namespace {
// One limit shared by all scenes; the reference lets SetObjectLimit write through it.
size_t& Limit() {
    static size_t limit = 500000;
    return limit;
}

// Counts the object itself and all descendants, inactive ones too: a root with two children, one
// of which has a child, gives 4.
size_t TreeSize(const Transform& t) {
    size_t n = 1;
    for (const Transform* c : t.children()) n += TreeSize(*c);
    return n;
}

// Whether copying `original` keeps the scene within the object limit; logs the refusal.
bool CopyFits(const Scene& scene, const GameObject& original) {
    const size_t n = TreeSize(original.transform());
    // Reaching the limit exactly is allowed: with 499990 objects and the default limit, a tree of
    // 10 is copied and one of 11 is refused.
    if (scene.objectCount() + n <= Limit()) return true;
    Log::Error("Instantiate: copying '", original.path(), "' (", n, " objects) would take the scene past ", Limit(),
               " objects; not copied");
    return false;
}
}  // namespace

size_t Scene::objectLimit() { return Limit(); }
// Lowering the limit below the present count removes nothing; it makes later copies fail.
void Scene::SetObjectLimit(size_t limit) { Limit() = limit; }

// Returns null when the copy would exceed the limit, so callers must check. The size test comes
// first, so a refused copy leaves nothing half built in the scene.
GameObject* Scene::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    if (!CopyFits(*this, original)) return nullptr;
    GameObject* root = StageCopy(original, parent);
    // Without worldPositionStays the copy keeps the original's local pose under its new parent.
    if (worldPositionStays)
        root->transform().SetPositionAndRotation(original.transform().position(), original.transform().rotation());
    Commit({root});
    return root;
}

GameObject* Scene::Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
    if (!CopyFits(*this, original)) return nullptr;
    GameObject* root = StageCopy(original, parent);
    // The pose is in world space even with a parent, and is set before Commit so that the object
    // goes live already in place. The scale remains the original's local scale.
    root->transform().SetPositionAndRotation(position, rotation);
    Commit({root});
    return root;
}

}  // namespace engine
