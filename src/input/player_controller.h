#pragma once
// PlayerController: the keyboard and touch controls of the player's character. Only its
// presence matters so far (the registry takes the character carrying it as the main player
// when none is set); the controls are not built yet.
#include "engine/core/component.h"

class PlayerController : public engine::Component {
private:
    REFLECTED_FRIEND;
};
