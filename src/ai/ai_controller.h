#pragma once
// AIController: the patrol-and-attack controller that writes an enemy motor's inputs. Only
// its presence matters so far (the registry tells enemies from the player by it); the
// controller's behaviour is not built yet.
#include "engine/core/component.h"

class AIController : public engine::Component {
private:
    REFLECTED_FRIEND;
};
