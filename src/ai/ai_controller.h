#pragma once
// AIController: the patrol-and-attack controller of an enemy. Every frame step it writes its
// motor's inputs as the player's controls write the player's: in Patrol it walks back and
// forth between two ends around where it was last enabled and turns on the first foe that
// comes near; in Attack it walks along the path to fighting distance, faces its target and
// swings every AttackWait seconds while the target is alive, in front of it and not screened
// by an ally. A target that walks too far away horizontally is forgotten.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"

class CharacterMotor;
namespace engine {
class CapsuleCollider;
}

enum class AIState : int32_t { Patrol = 0, Attack = 1 };

// What the level says of an enemy before its first frame: whether the enemy numbered
// `enemyNumber` is still alive in the part of the level play resumes in. The level's
// checkpoint manager provides the answer and registers itself as Current while it lives;
// without one every enemy lives.
class EnemyStatusSource {
public:
    virtual ~EnemyStatusSource() = default;
    virtual bool checkEnemyStatus(int enemyNumber) const = 0;
    static inline EnemyStatusSource* Current = nullptr;
};

class AIController : public engine::Component {
public:
    int32_t EnemyNumber = 0;
    AIState State = AIState::Patrol;
    engine::Ref<engine::GameObject> Target;
    float PatrolLeft = 1;
    float PatrolRight = 1;
    float MinEnemyDistance = 0.1f;
    float EnemyAttackDistance = 0.3f;
    float AttackWait = 1;
    bool ResetAttackCounterOnHit = true;
    bool AutoNotice = true;
    float NoticeDistance = 2;
    bool AutoStandUp = false;
    float ForgetDistance = 15;

    // With an object: attack it. With none: calm down.
    void Attack(engine::Ref<engine::GameObject> target);
    void CalmDown();
    // The patrol ends: the patrol centre (or the object's position before it is set) moved
    // back by PatrolLeft and on by PatrolRight along the path.
    engine::Vector3 LeftPoint() const;
    engine::Vector3 RightPoint() const;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    REFLECTED_FRIEND;
    // The world length of a capsule's radius under its object's scale; 0 without a capsule.
    static float worldRadius(const engine::GameObject& object, const engine::CapsuleCollider* capsule);
    // Walks right (+1) or left (-1), jumping instead when the motor is blocked while facing
    // its walking direction.
    void walkOrJump(float direction);
    void updateAttack(float ownCoordinate, const engine::Vector3& pathDirection, bool allyInWay);
    void updatePatrol(float ownCoordinate, const engine::Vector3& pathDirection);

    engine::Ref<CharacterMotor> _motor;
    engine::Ref<engine::CapsuleCollider> _capsule;
    engine::Vector3 _center{0};
    bool _hasCenter = false;
    int32_t _direction = 1;
    float _attack = 0;
};
