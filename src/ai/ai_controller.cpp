#include "src/ai/ai_controller.h"

#include <glm/geometric.hpp>

#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

using engine::Vector3;
using engine::math::Positive;

// Both may be missing: without a motor Update does nothing, and without a capsule the radius
// counts as 0.
void AIController::Awake() {
    _motor = GetComponent<CharacterMotor>();
    _capsule = GetComponent<engine::CapsuleCollider>();
}

void AIController::OnEnable() {
    // Every enabling (also waking from sleep) moves the patrol centre to where the enemy stands.
    _center = transform().position();
    // A separate flag is needed because the origin is a valid patrol centre and could not stand
    // for "not set yet".
    _hasCenter = true;
}

void AIController::Start() {
    // Enemies of the part of the level already passed die before they are seen.
    if (EnemyStatusSource* status = EnemyStatusSource::Current) {
        // EnemyNumber is read here, so it must be set before Start runs.
        if (!status->checkEnemyStatus(EnemyNumber)) {
            if (CharacterMotor* motor = _motor.get()) motor->Die();
        }
    }
}

// A handle whose object is gone counts as no target. `_attack` is left alone, so a countdown
// already running carries over to the new target.
void AIController::Attack(engine::Ref<engine::GameObject> target) {
    if (!target.get()) {
        CalmDown();
        return;
    }
    State = AIState::Attack;
    Target = target;
}

// The patrol centre and `_direction` are kept, so the enemy resumes the leg it was walking.
void AIController::CalmDown() {
    State = AIState::Patrol;
    Target = {};
}

Vector3 AIController::LeftPoint() const {
    const CharacterMotor* motor = _motor.get();
    const Vector3 center = _hasCenter ? _center : transform().position();
    // Without a motor there is no path direction, so both patrol ends fall back to the object's
    // own position.
    if (!motor) return transform().position();
    return center - PatrolLeft * motor->CameraRight();
}

Vector3 AIController::RightPoint() const {
    const CharacterMotor* motor = _motor.get();
    const Vector3 center = _hasCenter ? _center : transform().position();
    if (!motor) return transform().position();
    return center + PatrolRight * motor->CameraRight();
}

float AIController::worldRadius(const engine::GameObject& object, const engine::CapsuleCollider* capsule) {
    if (!capsule) return 0;
    return glm::length(object.transform().TransformVector(Vector3(0, 0, capsule->radius.get())));
}

// Dereferences the motor unchecked; Update has already returned when there is none.
void AIController::walkOrJump(float direction) {
    CharacterMotor& motor = *_motor.get();
    if (motor.IsBlocked() && motor.IsFacingWalkDirection()) {
        motor.InputJump();
    } else {
        motor.InputMovement(direction);
    }
}

void AIController::Update() {
    CharacterMotor* motor = _motor.get();
    if (!motor) return;

    // 1. A knocked-down enemy only (optionally) gets up.
    if (motor->IsFalling()) {
        if (AutoStandUp) motor->StandUp();
        return;
    }

    // 2-3. The target's motor, and whether it stands in front with no ally in between.
    engine::GameObject* target = Target.get();
    CharacterMotor* targetMotor = target ? target->GetComponent<CharacterMotor>() : nullptr;
    const Vector3 position = transform().position();
    const Vector3 forward = motor->Forward();
    bool inFront = false;
    bool allyInWay = false;
    if (targetMotor) {
        const float tf = glm::dot(forward, target->transform().position() - position);
        if (tf > 0) {
            inFront = true;
            allyInWay = Characters::AllyBetween(Characters::Get(&gameObject()), position, forward, tf);
        }
    }

    // 4. The swing countdown runs only against a living character.
    if (Positive(_attack) && targetMotor && targetMotor->IsAlive) {
        if (ResetAttackCounterOnHit && motor->IsGettingHit()) _attack = AttackWait;
        _attack -= engine::Time::deltaTime();
        if (!Positive(_attack) && inFront && !allyInWay) {
            motor->InputAttack();
            _attack = AttackWait;
        }
    } else {
        _attack = 0;
    }

    // 5. Positions are compared along the path's positive direction.
    const Vector3 p = motor->CameraRight();
    const float own = glm::dot(position, p);

    switch (State) {
        case AIState::Attack: updateAttack(own, p, allyInWay); break;
        case AIState::Patrol: updatePatrol(own, p); break;
    }
}

void AIController::updateAttack(float own, const Vector3& p, bool allyInWay) {
    CharacterMotor& motor = *_motor.get();
    engine::GameObject* target = Target.get();
    if (!target) {
        State = AIState::Patrol;
        return;
    }

    const Vector3 position = transform().position();
    const Vector3 targetPosition = target->transform().position();
    const float r1 = worldRadius(gameObject(), _capsule.get());
    const float r2 = worldRadius(*target, target->GetComponent<engine::CapsuleCollider>());
    // Adding both radii makes the settings gaps between bodies, not between centres. With radii of
    // 0.3 each, the defaults give an attack range of 0.9 and a stopping distance of 0.7, so an
    // enemy that has stopped is close enough to swing at a target on its level.
    const float attackRange = EnemyAttackDistance + r1 + r2;
    const float stopDistance = MinEnemyDistance + r1 + r2;

    // Coming within range starts the countdown to the first swing.
    if (glm::length(targetPosition - position) < attackRange && !Positive(_attack)) _attack = AttackWait;

    // Height is left out here, unlike in the range test above: a target straight overhead is not
    // forgotten, yet may be out of attack range.
    const float h = glm::length(engine::Vector2(targetPosition.x - position.x, targetPosition.z - position.z));
    if (h > ForgetDistance) {
        Target = {};
        State = AIState::Patrol;
        return;
    }

    const float other = glm::dot(targetPosition, p);
    // Horizontally closer than its own radius, the enemy keeps its facing.
    if (h > r1) motor.Direction = own < other ? CharacterDirection::Right : CharacterDirection::Left;

    // Comes after the facing is set, so an enemy that stands still keeps turning towards its
    // target. One screened by an ally waits behind it.
    if (h <= stopDistance || allyInWay) return;

    // Level with the target along the path, neither direction brings it closer.
    if (own == other) return;
    const float direction = other > own ? 1.0f : -1.0f;
    if (motor.IsBlocked() && motor.IsFacingWalkDirection()) {
        // Pressed against the target itself it stands; against anything else it jumps.
        if (motor.Obstacle() != target) motor.InputJump();
        return;
    }
    motor.InputMovement(direction);
}

namespace {
constexpr float kLeastPatrol = 0.01f;  // the shortest patrol walked, in units
}  // namespace

void AIController::updatePatrol(float own, const Vector3& p) {
    CharacterMotor& motor = *_motor.get();

    if (AutoNotice) {
        // Every foe in reach is attacked in turn, so the last one in registry order stays the
        // target. The new state acts from the next frame.
        if (const Character* foe = Characters::LastFoeWithin(Characters::Get(&gameObject()), transform().position(),
                                                             NoticeDistance))
            Attack(foe->Object);
    }

    // Ends that enclose no stretch of path leave nothing to patrol: the enemy stands and keeps
    // the facing it has, instead of turning round at one end or the other every frame.
    if (!(PatrolLeft + PatrolRight > kLeastPatrol)) return;
    const float rightEnd = glm::dot(_center + p * PatrolRight, p);
    const float leftEnd = glm::dot(_center - p * PatrolLeft, p);

    if (_direction >= 1) {
        motor.Direction = CharacterDirection::Right;
        const float end = rightEnd;
        if (own >= end) {
            _direction = -1;
            return;
        }
        walkOrJump(1);
    } else {
        motor.Direction = CharacterDirection::Left;
        const float end = leftEnd;
        if (own <= end) {
            _direction = 1;
            return;
        }
        walkOrJump(-1);
    }
}

REFLECT_ENUM(AIState) {
    t.Member("Patrol", AIState::Patrol);
    t.Member("Attack", AIState::Attack);
}

REFLECT_COMPONENT(AIController) {
    t.Doc("An enemy's patrol-and-attack controller: patrols between two ends, turns on the first foe that comes near, walks up and swings every AttackWait seconds.");
    using A = AIController;
    t.Field("EnemyNumber", &A::EnemyNumber, "its number for the checkpoints: on a resume, enemies numbered up to the checkpoint's checkPointEnemy entry die at once; number enemies in the order they are met, from 1");
    t.Field("State", &A::State, "Patrol or Attack at start");
    t.Field("Target", &A::Target, "the object attacked (Attack command, or noticed)");
    t.Field("PatrolLeft", &A::PatrolLeft, "units the patrol reaches back along the path from where it was enabled");
    t.Field("PatrolRight", &A::PatrolRight, "units the patrol reaches on along the path");
    t.Field("MinEnemyDistance", &A::MinEnemyDistance, "units: closer than this to the target it stops walking");
    t.Field("EnemyAttackDistance", &A::EnemyAttackDistance, "units of gap to the target from which it swings");
    t.Field("AttackWait", &A::AttackWait, "seconds between swings");
    t.Field("ResetAttackCounterOnHit", &A::ResetAttackCounterOnHit, "a hit taken restarts the wait before the next swing");
    t.Field("AutoNotice", &A::AutoNotice, "attack the first foe that comes within NoticeDistance");
    t.Field("NoticeDistance", &A::NoticeDistance, "units at which a foe is noticed");
    t.Field("AutoStandUp", &A::AutoStandUp, "get up at once after being knocked down");
    t.Field("ForgetDistance", &A::ForgetDistance, "units of horizontal distance at which the target is forgotten");
    t.State("_motor", &A::_motor);
    t.State("_capsule", &A::_capsule);
    t.State("_center", &A::_center);
    t.State("_hasCenter", &A::_hasCenter);
    t.State("_direction", &A::_direction);
    t.State("_attack", &A::_attack);
    t.Method("Attack", &A::Attack);
    t.Method("CalmDown", &A::CalmDown);
}
