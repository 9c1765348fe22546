/*
 * Each handler turns a press on its widget into one request to the motor: jump and attack use the
 * same input calls as the keyboard, and action runs the script the motor holds at that moment.
 * Nothing is remembered between presses, and a press without a Motor does nothing.
 */
#include "src/input/touch_buttons.h"

#include "engine/core/log.h"
#include "src/motor/motor.h"
#include "src/scripting/executable.h"

void TouchJump::OnPointerDown(const engine::PointerEventData& /*data*/) {
    if (CharacterMotor* motor = Motor.get()) motor->InputJump();
}

void TouchAttack::OnPointerDown(const engine::PointerEventData& /*data*/) {
    if (CharacterMotor* motor = Motor.get()) {
        engine::Log::Info("All is Well");
        motor->InputAttack();
    }
}

void TouchAction::OnPointerDown(const engine::PointerEventData& /*data*/) {
    CharacterMotor* motor = Motor.get();
    if (!motor) return;
    // Action is null when there is nothing to run. The script receives the motor's object, not the
    // button's.
    if (OnAction* action = motor->Action()) action->Execute(engine::Ref<engine::GameObject>(&motor->gameObject()));
}

REFLECT_COMPONENT(TouchJump) { t.Doc("An on-screen button: pressing it makes Motor jump."); t.Field("Motor", &TouchJump::Motor, "the character that jumps"); }
REFLECT_COMPONENT(TouchAttack) { t.Doc("An on-screen button: pressing it makes Motor attack."); t.Field("Motor", &TouchAttack::Motor, "the character that attacks"); }
REFLECT_COMPONENT(TouchAction) { t.Doc("An on-screen button: pressing it runs Motor's current action (the OnAction volume it stands in)."); t.Field("Motor", &TouchAction::Motor, "the character whose action runs"); }
