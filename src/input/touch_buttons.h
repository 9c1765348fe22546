#pragma once
// The on-screen buttons of the player's character: jump, attack and action. Each acts once,
// on its widget's pointer-down, on the motor it is given.
#include "engine/core/component.h"
#include "engine/ui/event_system.h"

class CharacterMotor;

class TouchJump : public engine::Component, public engine::IPointerDownHandler {
public:
    engine::Ref<CharacterMotor> Motor;
    void OnPointerDown(const engine::PointerEventData& data) override;

private:
    REFLECTED_FRIEND;
};

class TouchAttack : public engine::Component, public engine::IPointerDownHandler {
public:
    engine::Ref<CharacterMotor> Motor;
    void OnPointerDown(const engine::PointerEventData& data) override;

private:
    REFLECTED_FRIEND;
};

// Runs the action script the character stands in (its motor's Action) on the character.
class TouchAction : public engine::Component, public engine::IPointerDownHandler {
public:
    engine::Ref<CharacterMotor> Motor;
    void OnPointerDown(const engine::PointerEventData& data) override;

private:
    REFLECTED_FRIEND;
};
