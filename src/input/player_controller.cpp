#include "src/input/player_controller.h"

#include "engine/core/time.h"

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "src/level/cycle.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

using engine::Input;
using engine::KeyCode;

namespace {
// Joystick parts smaller than this count as no input.
constexpr float kStickThreshold = 0.05f;
}  // namespace

void PlayerController::Update() {
    Characters::MainPlayer = Characters::Get(&gameObject());
    CharacterMotor* motor = GetComponent<CharacterMotor>();
    if (!motor) return;
    // Under a full-screen ad the game hears nothing.
    if (engine::Time::held()) return;

    if (engine::GameObject* ui = ActionUI.get()) {
        const bool hasAction = motor->Action() != nullptr;
        if (ui->activeSelf() != hasAction) ui->SetActive(hasAction);
    }

    // A knocked-down character only gets up; nothing else reaches it until it stands.
    if (motor->_isFalling) {
        motor->StandUp();
        return;
    }

    if (Input::GetKeyDown(KeyCode::Alpha1) && !motor->IsHangingOnEdge()) motor->InputAttack();

    if (Input::GetKey(KeyCode::UpArrow) || (HasMovement && Movement.y > kStickThreshold)) motor->_climbInput = 1;
    if (Input::GetKey(KeyCode::DownArrow) || (HasMovement && Movement.y < -kStickThreshold)) motor->_climbInput = -1;

    // The facing changes only on walkable ground or in the air, and never on a rope; the
    // movement input reaches the motor either way. Right comes last, so it wins over left.
    const bool canTurn = !motor->IsHangingOnRope() && (motor->_isOnWalkableSurface || !motor->_isGrounded);
    if (Input::GetKey(KeyCode::LeftArrow) || (HasMovement && Movement.x < -kStickThreshold)) {
        motor->_movementInput = -1;
        if (canTurn) motor->Direction = CharacterDirection::Left;
    }
    if (Input::GetKey(KeyCode::RightArrow) || (HasMovement && Movement.x > kStickThreshold)) {
        motor->_movementInput = 1;
        if (canTurn) motor->Direction = CharacterDirection::Right;
    }

    if (Input::GetKeyDown(KeyCode::Space)) motor->InputJump();
}

void PlayerController::OnCollisionEnter(const engine::Collision& collision) {
    // Boarding a boat sets it moving.
    if (!collision.collider) return;
    engine::GameObject& other = collision.collider->gameObject();
    if (!other.CompareTag("boat")) return;
    if (Cycle* cycle = other.GetComponent<Cycle>()) cycle->SetEnabled(true);
}

REFLECT_COMPONENT(PlayerController) {
    t.Doc("Turns the keyboard and the on-screen joystick into the player's motor inputs every frame; its character is the main player.");
    t.Field("ActionUI", &PlayerController::ActionUI, "the on-screen action button or prompt, shown exactly while the motor has an action (an OnAction volume)");
    t.Field("HasMovement", &PlayerController::HasMovement, "whether the joystick is held this frame (written by TouchMovement)");
    t.Field("Movement", &PlayerController::Movement, "the joystick's direction this frame, each part -1, 0 or 1");
}
