#pragma once
// CharacterSleep: switches an enemy off while the player is far away and on again when the
// player comes near. Asleep, the character's motor (and so its place in the registry), its
// animator, capsule and AI are off and its body is kinematic without collisions. The gap
// between On and Off keeps a character at the edge from switching every frame.
#include "engine/core/component.h"
#include "engine/core/object.h"

class CharacterMotor;
class AIController;
namespace engine {
class Animator;
class CapsuleCollider;
class Rigidbody;
}  // namespace engine

class CharacterSleep : public engine::Component {
public:
    float On = 20;   // a sleeping character wakes when the player is nearer than this
    float Off = 60;  // an active character falls asleep when the player is farther than this

    void Awake() override;
    void Update() override;

    bool IsAsleep() const;

private:
    REFLECTED_FRIEND;
    void fallAsleep();
    void wake();
    void setAwake(bool awake);

    engine::Ref<CharacterMotor> _motor;
    engine::Ref<engine::Rigidbody> _body;
    engine::Ref<engine::Animator> _animator;
    engine::Ref<engine::CapsuleCollider> _capsule;
    engine::Ref<AIController> _ai;
    bool _isFirst = true;
};
