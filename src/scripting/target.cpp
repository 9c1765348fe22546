/*
 * Turns target descriptions into lists of objects and judges conditions over them. Get fills its
 * list straight from getRoots, except for Find, where getRoots supplies the starting points and
 * findNamed walks the tree below each. Validate resolves each condition's target through the same
 * Get, tests the objects with Passes where the condition is about a list, and folds the outcomes
 * into one answer. Null references drop out along the way, so an unresolved target yields an empty
 * list rather than an error.
 */
#include "src/scripting/target.h"

#include <string_view>

#include "engine/core/scene.h"
#include "engine/core/transform.h"

using engine::GameObject;
using engine::Ref;

namespace {
void Push(ObjectList& out, GameObject* object) {
    if (object) out.emplace_back(object);
}
}  // namespace

void TargetDesc::getRoots(::Target kind, GameObject* self, GameObject* other, std::span<const Ref<GameObject>> actors,
                          ObjectList& out) const {
    switch (kind) {
        case ::Target::Specific: Push(out, Object.get()); break;
        case ::Target::Self: Push(out, self); break;
        case ::Target::Actor:
            for (const Ref<GameObject>& a : actors) Push(out, a.get());
            break;
        case ::Target::Tag: {
            if (Tag.empty()) break;
            // The anchor only gives access to the scene, so either object will do; with neither,
            // nothing is found.
            GameObject* anchor = self ? self : other;
            if (!anchor) break;
            static thread_local std::vector<GameObject*> tagged;
            tagged.clear();
            anchor->scene().FindGameObjectsWithTag(Tag, tagged);
            for (GameObject* g : tagged) Push(out, g);
            break;
        }
        case ::Target::Other: Push(out, other); break;
        case ::Target::Find:
        case ::Target::None: break;
    }
}

// Takes at most one direct child per level, the first with the name, then searches below every
// child, the match included. With children Lamp, Lamp and Box, where Box holds a Lamp, the first
// Lamp and the one in Box are added. The starting object's own name is not tested.
void TargetDesc::findNamed(GameObject& object, ObjectList& out) const {
    engine::Transform& t = object.transform();
    if (Name.find('/') != std::string::npos) {
        if (engine::Transform* hit = t.Find(Name)) Push(out, &hit->gameObject());
    } else {
        for (engine::Transform* child : t.children()) {
            if (child->gameObject().name() == Name) {
                Push(out, &child->gameObject());
                break;
            }
        }
    }
    for (engine::Transform* child : t.children()) findNamed(child->gameObject(), out);
}

void TargetDesc::Get(GameObject* self, GameObject* other, std::span<const Ref<GameObject>> actors,
                     ObjectList& out) const {
    // The span in actors must not view the same list as out, which is emptied before actors is
    // read.
    out.clear();
    if (Target != ::Target::Find) {
        getRoots(Target, self, other, actors, out);
        return;
    }
    // If one root lies below another, matches under the lower one are found from both and listed
    // twice.
    ObjectList roots;
    getRoots(static_cast<::Target>(FindTarget), self, other, actors, roots);
    for (const Ref<GameObject>& root : roots)
        if (GameObject* r = root.get()) findNamed(*r, out);
}

namespace {
// Whether one object of a list condition passes.
bool Passes(const ConditionDesc& c, GameObject& object) {
    switch (c.Condition) {
        case Condition::IsEnabled: return object.activeSelf() != c.Not;
        case Condition::IsDisabled: return object.activeSelf() == c.Not;
        case Condition::HasInventory: {
            const CharacterInventory* inventory = object.GetComponent<CharacterInventory>();
            // A missing component counts as a failed test, so the plain condition fails and the
            // negated one holds.
            if (!inventory) return c.Not;
            return inventory->Contains(c.Item) != c.Not;
        }
        case Condition::IsInCycleState: {
            const Cycle* cycle = object.GetComponent<Cycle>();
            if (!cycle) return c.Not;
            return (cycle->Target == c.CycleState) != c.Not;
        }
        case Condition::IsObject:
        case Condition::HasTag: break;
    }
    return false;
}
}  // namespace

bool Validator::Validate(GameObject* self, GameObject* other, std::span<const ConditionDesc> conditions, bool any) {
    if (conditions.empty()) return true;
    bool held = false;
    const Ref<GameObject> actors[1] = {Ref<GameObject>(other)};
    ObjectList list;
    for (const ConditionDesc& c : conditions) {
        c.Target.Get(self, other, actors, list);
        bool holds = false;
        switch (c.Condition) {
            case Condition::IsObject: holds = (other == c.Target.Object.get()) != c.Not; break;
            // Without an `other` there is no tag to carry: only the negated test holds.
            case Condition::HasTag: holds = (other && other->CompareTag(c.Tag)) != c.Not; break;
            default: {
                bool passed = false, failed = false;
                for (const Ref<GameObject>& o : list) {
                    GameObject* g = o.get();
                    if (!g) continue;
                    (Passes(c, *g) ? passed : failed) = true;
                }
                // Until some condition has held, all listed objects must pass; afterwards one is
                // enough. With two of three objects enabled, IsEnabled fails as the first
                // condition but holds once another has held. An empty list never holds, not even
                // with Not set, because passed stays false.
                holds = held ? passed : (passed && !failed);
                break;
            }
        }
        if (holds) {
            held = true;
        } else if (!any) {
            return false;
        }
    }
    // With any false, getting here means every condition held, so held is true; with any true it
    // tells whether at least one did.
    return held;
}

REFLECT_ENUM(Target) {
    t.Member("Specific", Target::Specific);
    t.Member("Self", Target::Self);
    t.Member("Actor", Target::Actor);
    t.Member("Tag", Target::Tag);
    t.Member("Find", Target::Find);
    t.Member("Other", Target::Other);
    t.Member("None", Target::None);
}

// These share names and numbers with the first four Target members, which is what lets Get cast
// one to the other.
REFLECT_ENUM(FindTarget) {
    t.Member("Specific", FindTarget::Specific);
    t.Member("Self", FindTarget::Self);
    t.Member("Actor", FindTarget::Actor);
    t.Member("Tag", FindTarget::Tag);
}

REFLECT_ENUM(Condition) {
    t.Member("IsEnabled", Condition::IsEnabled);
    t.Member("IsDisabled", Condition::IsDisabled);
    t.Member("IsObject", Condition::IsObject);
    t.Member("HasTag", Condition::HasTag);
    t.Member("HasInventory", Condition::HasInventory);
    t.Member("IsInCycleState", Condition::IsInCycleState);
}

REFLECT_RECORD(TargetDesc) {
    t.Field("Target", &TargetDesc::Target, "which objects: Specific (Object), Self, Actor (other, or the copies a Clone made), Tag (active objects with Tag), Find (children called Name below FindTarget's roots), Other, None");
    t.Field("FindTarget", &TargetDesc::FindTarget, "Find: where the search starts (Specific, Self, Actor or Tag)");
    t.Field("Object", &TargetDesc::Object, "Specific, and Find from Specific: the object");
    t.Field("Tag", &TargetDesc::Tag, "Tag, and Find from Tag: the tag, compared exactly (\"Player\", not \"player\")");
    t.Field("Name", &TargetDesc::Name, "Find: the child's name, or a path \"a/b\"");
}

// Tag here is what HasTag looks for on other; the Tag inside Target selects which objects are
// tested.
REFLECT_RECORD(ConditionDesc) {
    t.Field("Condition", &ConditionDesc::Condition, "IsEnabled, IsDisabled, HasInventory, IsInCycleState (each over Target's objects), IsObject (other is Target.Object), HasTag (other carries Tag)");
    t.Field("Target", &ConditionDesc::Target, "the objects tested");
    t.Field("Tag", &ConditionDesc::Tag, "HasTag: the tag, compared exactly");
    t.Field("Item", &ConditionDesc::Item, "HasInventory: the item and least count");
    t.Field("CycleState", &ConditionDesc::CycleState, "IsInCycleState: the Cycle target state wanted");
    t.Field("Not", &ConditionDesc::Not, "inverts the condition");
}
