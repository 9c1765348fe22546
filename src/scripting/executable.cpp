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
    const int generation = scene().GetModule<ScriptGuard>().Admit(*this, target.get());
    if (generation < 0) return;
    StartCoroutine(Executor::Run(Ref<GameObject>(&gameObject()), target, Commands, generation));
}

void OnEnter::OnTriggerEnter(engine::Collider& other) { Execute(Ref<GameObject>(&other.gameObject())); }

void OnLeave::OnTriggerExit(engine::Collider& other) { Execute(Ref<GameObject>(&other.gameObject())); }

void OnAction::OnTriggerEnter(engine::Collider& other) {
    if (CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>())
        motor->EnterAction(Ref<OnAction>(this));
}

void OnAction::OnTriggerExit(engine::Collider& other) {
    if (CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>())
        motor->LeaveAction(Ref<OnAction>(this));
}

REFLECT_COMPONENT(Executable) {
    t.Field("AnyCondition", &Executable::AnyCondition);
    t.Field("Conditions", &Executable::Conditions);
    t.Field("Commands", &Executable::Commands);
    t.Method("Execute", &Executable::Execute);
}
REFLECT_COMPONENT_BASE(OnEnter, Executable) {}
REFLECT_COMPONENT_BASE(OnLeave, Executable) {}
REFLECT_COMPONENT_BASE(OnAction, Executable) {}
REFLECT_COMPONENT_BASE(OnArrive, Executable) { t.Message("OnFinishMove", &OnArrive::OnFinishMove); }
REFLECT_COMPONENT_BASE(OnDeath, Executable) { t.Message("Die", &OnDeath::Die); }
