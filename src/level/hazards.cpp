/*
 * Small scene components that turn trigger contacts, messages and scene bindings into game events
 * such as knocking over, killing, reloading or switching objects on and off. They seldom call one
 * another: a death travels as the "Die" message, which the reset component answers by reloading
 * the scene, and pushing is read from a static flag on the UIController. The truck scene is split
 * between the truck's own methods and the player's contacts with tagged volumes. References set in
 * the scene are tested before use, so an empty one skips its step.
 */
#include "src/level/hazards.h"

#include <string>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/platform/analytics.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/game/runs.h"
#include "src/game/ui_controller.h"
#include "src/motor/motor.h"

using engine::Log;

// --- FallTrigger -------------------------------------------------------------------------------

void FallTrigger::test(engine::Collider& other) {
    // The motor that carries this volume is looked for on the object itself and then on its direct
    // parent, no higher. A volume with no such motor is a plain hazard and skips the falling test.
    CharacterMotor* owner = GetComponent<CharacterMotor>();
    engine::Transform* parent = transform().parent();
    if (!owner && parent) owner = parent->gameObject().GetComponent<CharacterMotor>();
    // A carrier that is already falling knocks nobody over, so one fall does not spread through
    // whatever the falling body touches.
    if (owner && owner->IsFalling()) return;
    engine::GameObject& hit = other.gameObject();
    // Compares object identity, so the carrier's own collider cannot trip it. The parent is
    // excluded even when it has no motor.
    if (&hit == &gameObject() || (parent && &hit == &parent->gameObject())) return;
    // The motor must sit on the same object as the collider that was hit; parents of that object
    // are not searched.
    if (CharacterMotor* m = hit.GetComponent<CharacterMotor>(); m && m->CanBeMadeToFall) m->KnockOut(false);
}

// --- DeathTrigger ------------------------------------------------------------------------------

void DeathTrigger::OnTriggerEnter(engine::Collider& other) { other.gameObject().SendMessage("Die"); }

// --- ResetOnDeath ------------------------------------------------------------------------------

void ResetOnDeath::Awake() {
    if (Delay < 0) {
        Log::Warning("ResetOnDeath on '", gameObject().name(), "': Delay ", Delay, " is negative; using 0");
        Delay = 0;
    }
}

// The run is told of the death at once, while the advertisement, events and reload wait in the
// coroutine.
void ResetOnDeath::Die() {
    Runs::OnDeath();
    StartCoroutine(reset());
}

engine::Coroutine ResetOnDeath::reset() {
    co_await engine::WaitForSeconds{Delay};
    if (AdManager* ads = AdManager::Instance) ads->ShowInterstitial();
    // Saved checkpoints count from 0 and the events from 1, so a death with saved checkpoint 0 is
    // sent as "levelfailed_1".
    std::string n = std::to_string(UIController::SavedCheckpoint() + 1);
    engine::Analytics::CustomEvent("levelfailed_" + n);
    engine::Analytics::ProgressionEvent(engine::ProgressionStatus::Failed, "failed", n);
    // Comes last because it replaces the scene this component lives in. In a level with a
    // CheckPointManager, the reload runs its Start again, which puts the player at the saved
    // checkpoint.
    engine::SceneManager::LoadScene(engine::SceneManager::activeName());
}

// --- CustomPushable ----------------------------------------------------------------------------

void CustomPushable::levelJumpTrigger() {
    engine::GameObject* j = jumpTrigger.get();
    if (!j) return;
    engine::Quaternion q = j->transform().rotation();
    float qz = transform().rotation().z;
    j->transform().SetRotation(engine::math::Euler(q.x, q.y, -qz));
}

void CustomPushable::setSolid(bool solid) {
    if (auto* box = GetComponent<engine::BoxCollider>()) box->isTrigger = !solid;
}

// At most one of the two blocks runs in a frame. While pushing, the crate is made solid every
// frame and resetPosition is set; the first frame without a push makes it a trigger and clears the
// flag, and later frames do nothing. Until the first push the collider therefore keeps the setting
// it had in the scene. The pushing flag is static, so all active crates respond to it together,
// not just the one being touched.
void CustomPushable::Update() {
    bool control = engine::Input::GetKey(engine::KeyCode::LeftControl);
    if (UIController::isPushing || control) {
        resetPosition = true;
        levelJumpTrigger();
        setSolid(true);
    }
    if (!UIController::isPushing && resetPosition && !control) {
        resetPosition = false;
        levelJumpTrigger();
        setSolid(false);
    }
}

// --- OnTriggerAction ---------------------------------------------------------------------------

const char* TagToHandleName(TagToHandle t) {
    // There is no default case, so a compiler can warn when a new enumerator is not handled. The
    // return after the switch covers values outside the enumeration.
    switch (t) {
        case TagToHandle::Player: return "Player";
        case TagToHandle::Enemy: return "Enemy";
        case TagToHandle::Truck: return "Truck";
    }
    return "";
}

void OnTriggerAction::Awake() {
    // Only a BoxCollider is converted; a collider of another shape must already be set up as a
    // trigger.
    if (auto* box = GetComponent<engine::BoxCollider>()) box->isTrigger = true;
}

// The one filter shared by enter, exit and stay, so the three events agree on which colliders
// count.
bool OnTriggerAction::handles(const engine::Collider& other) const {
    return other.gameObject().CompareTag(TagToHandleName(tagToHandle));
}

void OnTriggerAction::OnTriggerEnter(engine::Collider& other) {
    if (handles(other)) onTriggerEnter.Invoke();
}
void OnTriggerAction::OnTriggerExit(engine::Collider& other) {
    if (handles(other)) onTriggerExit.Invoke();
}
void OnTriggerAction::OnTriggerStay(engine::Collider& other) {
    if (handles(other)) onTriggerStay.Invoke();
}

// --- Truck -------------------------------------------------------------------------------------

void Truck::ActiveTruck() {
    // Later calls stop here, so an animator that was switched off after the first call is not
    // switched on again.
    if (TruckActived) return;
    TruckActived = true;
    if (auto* a = GetComponent<engine::Animator>()) a->SetEnabled(true);
}

void Truck::ActiveEnenmy() {
    // Ignored while the truck is inactive, which includes the time after Destroy has switched off
    // its parent. EnemyActived then stays false, so an enemy that Destroy removed is not switched
    // on afterwards.
    if (!gameObject().activeInHierarchy()) return;
    EnemyActived = true;
    if (engine::GameObject* e = EnemyToActive.get()) e->SetActive(true);
}

void Truck::Destroy() {
    Log::Info("destroy truck");
    // The parent is switched off rather than destroyed, and the truck goes inactive with it. A
    // truck without a parent stays as it is.
    if (engine::Transform* p = transform().parent()) p->gameObject().SetActive(false);
    // An enemy already released outlives the truck; one never released is removed with it. The
    // engine:: prefix is required, since a plain Destroy in this class would mean this method.
    if (!EnemyActived)
        if (engine::GameObject* e = EnemyToActive.get()) engine::Destroy(e);
}

// --- CustomPlayer ------------------------------------------------------------------------------

void CustomPlayer::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& g = other.gameObject();
    if (g.CompareTag("TruckEnter"))
        if (engine::GameObject* t = truck.get())
            if (auto* a = t->GetComponentInChildren<engine::Animator>(true)) a->SetEnabled(true);
    // The offset is along world x, whichever way the player faces: a player at x = 25 puts the
    // enemy at x = 35, with the same y and z.
    if (g.CompareTag("TruckExit")) {
        Log::Info("zombie attack");
        if (engine::GameObject* e = enemy.get())
            e->transform().SetPosition(transform().position() + engine::Vector3(10, 0, 0));
    }
}

// --- checkSafeZone -----------------------------------------------------------------------------

void checkSafeZone::test(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player") || !TriggerCheck) return;
    // These run every physics step the player stays: kept below the default log level.
    Log::Debug("65465465465");
    CharacterMotor* p = player.get();
    // An empty player reference counts as being outside a safe zone, so the enemy is released in
    // that case too.
    if (p && p->InSafeZone) return;
    Log::Debug("asdasdasdasdas");
    // Nothing records that the release has happened, so an Enemy switched off elsewhere comes back
    // on the next qualifying step.
    if (engine::GameObject* e = Enemy.get()) e->SetActive(true);
}

// --- TriggerUIImage ----------------------------------------------------------------------------

void TriggerUIImage::Start() {
    // Only the image component is switched, here and in the two handlers below; its object stays
    // active.
    if (engine::Image* i = uiImage.get()) i->SetEnabled(false);
}
void TriggerUIImage::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().CompareTag(playerTag))
        if (engine::Image* i = uiImage.get()) i->SetEnabled(true);
}
void TriggerUIImage::OnTriggerExit(engine::Collider& other) {
    if (other.gameObject().CompareTag(playerTag))
        if (engine::Image* i = uiImage.get()) i->SetEnabled(false);
}

// --- reflection --------------------------------------------------------------------------------

REFLECT_COMPONENT(FallTrigger) { t.Doc("Trigger volume that knocks over any character touching it (one with CanBeMadeToFall), itself and its carrier excepted; on a character (or its child) it knocks over nobody while that character falls. Needs a trigger collider."); }
REFLECT_COMPONENT(DeathTrigger) { t.Doc("Trigger volume that kills whatever enters: \"Die\" goes to the entering collider's object (spikes, pits, the truck). Needs a trigger collider."); }
REFLECT_COMPONENT(ResetOnDeath) {
    t.Doc("On the player: after \"Die\", waits Delay, shows an interstitial, sends the level-failed events and reloads the scene.");
    t.Field("Delay", &ResetOnDeath::Delay, "seconds of game time from the death to the reload; 0 or more (a negative value is taken as 0)");
    // This name has to match the string DeathTrigger sends, so renaming one means renaming both.
    t.Message("Die", &ResetOnDeath::Die);
}
REFLECT_COMPONENT(CustomPushable) {
    t.Doc("A crate whose box collider is solid only while the push control (or left Control) is held; otherwise it is a trigger the player walks through.");
    t.Field("jumpTrigger", &CustomPushable::jumpTrigger, "an object whose rotation follows the crate's tilt while pushed (optional)");
    t.State("resetPosition", &CustomPushable::resetPosition);
}
// A new tag needs an entry here and a case in TagToHandleName, which supplies the text that is
// compared.
REFLECT_ENUM(TagToHandle) {
    t.Member("Player", TagToHandle::Player);
    t.Member("Enemy", TagToHandle::Enemy);
    t.Member("Truck", TagToHandle::Truck);
}
REFLECT_COMPONENT(OnTriggerAction) {
    t.Doc("Runs scene-bound events when a collider with the chosen tag enters, stays in or leaves its volume; its box collider is made a trigger on waking.");
    t.Field("tagToHandle", &OnTriggerAction::tagToHandle, "the tag of the colliders that count: Player, Enemy or Truck");
    t.Field("onTriggerEnter", &OnTriggerAction::onTriggerEnter, "bindings run when such a collider enters");
    t.Field("onTriggerExit", &OnTriggerAction::onTriggerExit, "bindings run when it leaves");
    t.Field("onTriggerStay", &OnTriggerAction::onTriggerStay, "bindings run every physics step it stays inside");
}
REFLECT_COMPONENT(Truck) {
    t.Doc("The truck set piece, driven by its animation events and scene bindings: ActiveTruck starts its animator, ActiveEnenmy switches EnemyToActive on, Destroy switches the truck's parent off.");
    t.Field("EnemyToActive", &Truck::EnemyToActive, "the ambusher switched on by ActiveEnenmy (destroyed with the truck when never switched on)");
    t.State("EnemyActived", &Truck::EnemyActived);
    t.State("TruckActived", &Truck::TruckActived);
    t.Method("ActiveTruck", &Truck::ActiveTruck);
    t.Method("ActiveEnenmy", &Truck::ActiveEnenmy);
    t.Method("Destroy", &Truck::Destroy);
}
REFLECT_COMPONENT(CustomPlayer) {
    t.Doc("On the player: entering a volume tagged \"TruckEnter\" starts the truck's animator; one tagged \"TruckExit\" places the enemy 10 units ahead of the player.");
    t.Field("truck", &CustomPlayer::truck, "the truck object whose animator (on it or a child) starts");
    t.Field("enemy", &CustomPlayer::enemy, "the enemy placed ahead of the player");
}
REFLECT_COMPONENT(checkSafeZone) {
    t.Doc("Releases Enemy (switches it on) while the player stands in this volume outside a safe zone (the motor's InSafeZone).");
    t.Field("player", &checkSafeZone::player, "the player's motor whose InSafeZone is tested");
    t.Field("Enemy", &checkSafeZone::Enemy, "the object switched on");
    t.Field("TriggerCheck", &checkSafeZone::TriggerCheck, "whether the volume releases at all; false: it does nothing");
}
REFLECT_COMPONENT(TriggerUIImage) {
    t.Doc("Shows a screen image while a collider with playerTag is inside its volume (hidden at start).");
    t.Field("uiImage", &TriggerUIImage::uiImage, "the image switched on and off");
    t.Field("playerTag", &TriggerUIImage::playerTag, "the tag of the colliders that show it (exact, case-sensitive)");
}
REFLECT_COMPONENT(OnTriggerEnterPlayer) { t.Doc("A marker with no behaviour."); }
