#pragma once
// Level components that react to what enters their trigger volumes: hazards that knock
// characters over or kill them, the delayed restart after the player's death, a crate that is
// solid only while pushed, designer-bound trigger events, the truck set piece, the safe-zone
// check that releases an enemy, and a screen image shown while the player stands in a zone.
#include <string>

#include "engine/core/component.h"
#include "engine/core/event_list.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"

class CharacterMotor;

// Knocks over any character that touches it, unless the character carrying it is falling.
class FallTrigger : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override { test(other); }
    void OnTriggerStay(engine::Collider& other) override { test(other); }

private:
    REFLECTED_FRIEND;
    void test(engine::Collider& other);
};

// Whatever enters dies: "Die" goes to the components of the entering collider's object.
class DeathTrigger : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

// On the player: after "Die", waits `Delay` seconds, asks for an interstitial, sends the
// level-failed events and reloads the active scene. Each "Die" starts its own sequence.
class ResetOnDeath : public engine::Component {
public:
    float Delay = 3;

    void Awake() override;
    void Die();

private:
    REFLECTED_FRIEND;
    engine::Coroutine reset();
};

// A crate whose box collider is solid only while the push control (or left Control) is held.
class CustomPushable : public engine::Component {
public:
    engine::Ref<engine::GameObject> jumpTrigger;
    bool resetPosition = false;

    void Update() override;

private:
    REFLECTED_FRIEND;
    void levelJumpTrigger();
    void setSolid(bool solid);
};

enum class TagToHandle : int32_t { Player = 0, Enemy = 1, Truck = 2 };
const char* TagToHandleName(TagToHandle t);

// Runs designer-bound events when a collider with the chosen tag enters, leaves or stays.
class OnTriggerAction : public engine::Component {
public:
    TagToHandle tagToHandle = TagToHandle::Player;
    engine::EventList onTriggerEnter;
    engine::EventList onTriggerExit;
    engine::EventList onTriggerStay;

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
    bool handles(const engine::Collider& other) const;
};

// The truck set piece, driven by its animation events and scene bindings.
class Truck : public engine::Component {
public:
    engine::Ref<engine::GameObject> EnemyToActive;
    bool EnemyActived = false;
    bool TruckActived = false;

    void ActiveTruck();
    void ActiveEnenmy();
    void Destroy();

private:
    REFLECTED_FRIEND;
};

// On the player: starts the truck at its start marker and sends the enemy after the player
// at its end marker.
class CustomPlayer : public engine::Component {
public:
    engine::Ref<engine::GameObject> truck;
    engine::Ref<engine::GameObject> enemy;

    void OnTriggerEnter(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

// Releases `Enemy` when the player stands in this volume outside a safe zone.
class checkSafeZone : public engine::Component {
public:
    engine::Ref<CharacterMotor> player;
    engine::Ref<engine::GameObject> Enemy;
    bool TriggerCheck = false;

    void OnTriggerEnter(engine::Collider& other) override { test(other); }
    void OnTriggerStay(engine::Collider& other) override { test(other); }

private:
    REFLECTED_FRIEND;
    void test(engine::Collider& other);
};

// Shows a screen image while a collider with `playerTag` is inside.
class TriggerUIImage : public engine::Component {
public:
    engine::Ref<engine::Image> uiImage;
    std::string playerTag = "Player";

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

// A marker with no behaviour.
class OnTriggerEnterPlayer : public engine::Component {
private:
    REFLECTED_FRIEND;
};
