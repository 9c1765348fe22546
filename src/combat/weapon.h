#pragma once
// Weapon: the component on a character's weapon object that swings, watches its trigger
// volume and strikes. This is its data so far; swinging and striking are not built yet.
#include <vector>

#include "engine/core/component.h"
#include "src/combat/attack.h"

class Weapon : public engine::Component {
public:
    std::vector<::Attack> Combo;  // the combo's steps, in order
    ::Attack Attack;              // the single swing used when no combo can be done

private:
    REFLECTED_FRIEND;
};
