/*
 * Turns trigger callbacks, messages and direct calls into runs of a script's command list. Execute
 * is the one way into a run: it tests the conditions, asks ScriptGuard for admission and only then
 * starts the coroutine. OnAction stays out of that path on entering and leaving, and only tells
 * the character's motor about itself. The registrations at the end publish the fields and bind the
 * messages that start the two kinds without a trigger callback.
 */
#include "src/scripting/executable.h"

#include "engine/physics/physics.h"
#include "src/motor/motor.h"
#include "src/scripting/script_guard.h"

using engine::GameObject;
using engine::Ref;

bool Executable::IsValid(GameObject* target) const {
    return Validator::Validate(&gameObject(), target, Conditions, AnyCondition);
}

void Executable::Execute(Ref<GameObject> target) {
    if (!IsValid(target.get())) return;
    // Asked only once the conditions hold, so a refused target never reaches the guard. A negative
    // generation means no run; any other is passed on as the run's place in its chain.
    const int generation = scene().GetModule<ScriptGuard>().Admit(*this, target.get());
    if (generation < 0) return;
    // Run takes the list by value, so a suspended run keeps its own copy of Commands.
    StartCoroutine(Executor::Run(Ref<GameObject>(&gameObject()), target, Commands, generation));
}

void OnEnter::OnTriggerEnter(engine::Collider& other) { Execute(Ref<GameObject>(&other.gameObject())); }

void OnLeave::OnTriggerExit(engine::Collider& other) { Execute(Ref<GameObject>(&other.gameObject())); }

void OnAction::OnTriggerEnter(engine::Collider& other) {
    // Looks on the collider's own object; one without a CharacterMotor is ignored.
    if (CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>())
        motor->EnterAction(Ref<OnAction>(this));
}

void OnAction::OnTriggerExit(engine::Collider& other) {
    if (CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>())
        motor->LeaveAction(Ref<OnAction>(this));
}

REFLECT_COMPONENT(Executable) {
    t.Doc("A level script: when its conditions hold for the object that set it off, runs its commands in order (a Wait pauses them).");
    t.Field("AnyCondition", &Executable::AnyCondition, "false: every condition must hold; true: one is enough");
    t.Field("Conditions", &Executable::Conditions, "what must hold for the object that set it off");
    t.Field("Commands", &Executable::Commands, "what it does, in order");
    t.Method("Execute", &Executable::Execute);
}
REFLECT_COMPONENT_BASE(OnEnter, Executable) { t.Doc("A script run when a collider enters its object's trigger volume (other: the collider's object). Needs a collider with isTrigger true."); }
REFLECT_COMPONENT_BASE(OnLeave, Executable) { t.Doc("A script run when a collider leaves its object's trigger volume. Needs a collider with isTrigger true."); }
REFLECT_COMPONENT_BASE(OnAction, Executable) { t.Doc("A script run by the action control of a character standing in its trigger volume. A script that switches its own object off should test IsEnabled on Self, or the prompt stays."); }
REFLECT_COMPONENT_BASE(OnArrive, Executable) { t.Doc("A script run when a mover on its object arrives (\"OnFinishMove\"; other: the destination)."); t.Message("OnFinishMove", &OnArrive::OnFinishMove); }
REFLECT_COMPONENT_BASE(OnDeath, Executable) { t.Doc("A script run when its object dies (\"Die\"; there is no other)."); t.Message("Die", &OnDeath::Die); }
