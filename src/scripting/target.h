#pragma once
// How a level script names the objects it tests or acts on (TargetDesc), and how its list of
// conditions is evaluated (Validator). Both are queries over the scene: they change nothing.
//
// Every resolution happens in the context of the script's own object (`self`), the object that
// set the script off (`other`, absent for a death script) and the run's `actors` (the objects
// later commands act on as "Actor"; at first just `other`, then the copies a Clone made).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "src/level/cycle.h"
#include "src/companions/character_inventory.h"

enum class Target : int32_t { Specific = 0, Self = 1, Actor = 2, Tag = 3, Find = 4, Other = 5, None = 6 };
// The roots of a Find search; the values coincide with the first four Target kinds.
enum class FindTarget : int32_t { Specific = 0, Self = 1, Actor = 2, Tag = 3 };

using ObjectList = std::vector<engine::Ref<engine::GameObject>>;

struct TargetDesc {
    ::Target Target = ::Target::Specific;
    ::FindTarget FindTarget = ::FindTarget::Specific;
    engine::Ref<engine::GameObject> Object;
    std::string Tag;
    std::string Name;  // the child name, or a path of child names "a/b", searched by Find

    // The objects this description names, appended to `out` (which is cleared first).
    // Absent entries of `actors` (a death script has no `other`) are skipped.
    void Get(engine::GameObject* self, engine::GameObject* other, std::span<const engine::Ref<engine::GameObject>> actors,
             ObjectList& out) const;
    ObjectList Get(engine::GameObject* self, engine::GameObject* other,
                   std::span<const engine::Ref<engine::GameObject>> actors) const {
        ObjectList out;
        Get(self, other, actors, out);
        return out;
    }

private:
    void getRoots(::Target kind, engine::GameObject* self, engine::GameObject* other,
                  std::span<const engine::Ref<engine::GameObject>> actors, ObjectList& out) const;
    void findNamed(engine::GameObject& object, ObjectList& out) const;
};

enum class Condition : int32_t {
    IsEnabled = 0,
    IsDisabled = 1,
    IsObject = 2,
    HasTag = 3,
    HasInventory = 4,
    IsInCycleState = 5,
};

struct ConditionDesc {
    ::Condition Condition = ::Condition::IsEnabled;
    TargetDesc Target;
    std::string Tag;
    InventoryItem Item;
    CycleTarget CycleState = CycleTarget::Loop;
    bool Not = false;
};

class Validator {
public:
    Validator() = delete;
    // With `any` false every condition must hold (the first list condition needs all of its
    // objects to pass, later ones at least one); with `any` true one is enough, the first to
    // hold needing all of its objects. An empty list holds either way.
    static bool Validate(engine::GameObject* self, engine::GameObject* other, std::span<const ConditionDesc> conditions,
                         bool any);
};
