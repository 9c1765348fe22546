#pragma once
// Executable: a level script that tests conditions on a target and runs a command list.
// OnAction: the script a character runs with the action control while standing in its
// trigger volume. Conditions and commands are not built yet, so every script is valid.
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class Executable : public engine::Component {
public:
    bool AnyCondition = false;  // false: every condition must hold; true: one is enough

    // Whether the script's conditions hold for `target`. No side effects.
    bool IsValid(engine::GameObject* target) const;

private:
    REFLECTED_FRIEND;
};

class OnAction : public Executable {
private:
    REFLECTED_FRIEND;
};
