#pragma once
// AIController: the patrol-and-attack controller that writes an enemy motor's inputs. Its
// presence tells enemies from the player (the registry), and before its first frame an enemy
// that the checkpoint manager counts as already passed dies at once; the patrol and attack
// behaviour is not built yet.
#include "engine/core/component.h"

class AIController : public engine::Component {
public:
    // The enemy's number for checkpoint resumption.
    int EnemyNumber = 0;

    void Start() override;

private:
    REFLECTED_FRIEND;
};
