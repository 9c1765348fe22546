#pragma once
// PlayerController: turns the keyboard and the on-screen joystick into the inputs of the
// player's character motor, every frame. Movement is digital: each direction is on or off.
// The character carrying it is the main player; touching a boat sets the boat moving.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"

class PlayerController : public engine::Component {
public:
    // The on-screen action button (or prompt), shown exactly while the motor has an action.
    engine::Ref<engine::GameObject> ActionUI;
    // The joystick's direction this frame (written by TouchMovement): each part -1, 0 or 1.
    bool HasMovement = false;
    engine::Vector2 Movement{0, 0};

    void Update() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    REFLECTED_FRIEND;
};
