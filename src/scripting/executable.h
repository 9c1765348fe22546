#pragma once
// Executable: a level script. It tests its conditions on the object that set it off and, when
// they hold, runs its command list (Executor.Run) as a coroutine of its own; runs of one script
// may overlap, and all of them end when the script's object is deactivated or destroyed.
//
// The five kinds differ only in what sets them off:
//   OnEnter  - a collider entering the script object's trigger volume (other: its object)
//   OnLeave  - a collider leaving it (other: its object)
//   OnAction - the action control of a character standing in the volume (other: the character)
//   OnArrive - "OnFinishMove" from a mover on the script's object (other: the destination)
//   OnDeath  - "Die" sent to the script's object (no other)
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "src/scripting/command.h"
#include "src/scripting/target.h"

class Executable : public engine::Component {
public:
    bool AnyCondition = false;  // false: every condition must hold; true: one is enough
    std::vector<ConditionDesc> Conditions;
    std::vector<CommandDesc> Commands;

    // Whether the script's conditions hold for `target`. No side effects.
    bool IsValid(engine::GameObject* target) const;
    // Starts a run of the commands with `target` as the other object when the conditions
    // hold; everything before the first Wait happens now.
    void Execute(engine::Ref<engine::GameObject> target);

private:
    REFLECTED_FRIEND;
};

class OnEnter : public Executable {
public:
    void OnTriggerEnter(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

class OnLeave : public Executable {
public:
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

// Entering and leaving only list and unlist the script with the character's motor; the
// character's action control runs it.
class OnAction : public Executable {
public:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

class OnArrive : public Executable {
public:
    void OnFinishMove(engine::Ref<engine::GameObject> destination) { Execute(destination); }

private:
    REFLECTED_FRIEND;
};

class OnDeath : public Executable {
public:
    void Die() { Execute({}); }

private:
    REFLECTED_FRIEND;
};
