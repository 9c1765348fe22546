// CharacterMotor: construction, lifecycle, the order of the late and fixed steps, the
// timers, and reflection.
#include "src/motor/motor.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics_world.h"
#include "src/combat/attack.h"
#include "src/combat/hit_pause_manager.h"
#include "src/combat/trail.h"
#include "src/combat/weapon.h"
#include "src/motor/characters.h"
#include "src/companions/character_time.h"

using engine::Vector3;
namespace math = engine::math;

namespace {
using math::Positive;
// Counts down: while not negative, subtract the step (so it ends slightly below zero).
void CountDown(float& timer, float dt) {
    // A timer at 0.01 with a step of 0.016 ends at -0.006 and then stays there, so a negative
    // value means finished. One at exactly 0 still takes a last step.
    if (timer >= 0) timer -= dt;
}
// Counts up to 1: while below 1, add the step.
void CountUp(float& timer, float dt) {
    // The last step may overshoot: 0.99 plus 0.016 stops at 1.006. Code that waits for the end has
    // to compare with >= 1, not with equality.
    if (timer < 1) timer += dt;
}
}  // namespace

// The three probe buffers get their full length of kProbeHits here, so queries can write into
// existing elements. _dashHits and _collidedRopeBits below start empty and only get capacity,
// which spares allocations during play until they outgrow it.
CharacterMotor::CharacterMotor()
    : _raycastHits(kProbeHits), _secondaryRaycastHits(kProbeHits), _colliders(kProbeHits, nullptr) {
    _dashHits.reserve(kProbeHits);
    _collidedRopeBits.reserve(8);  // a character touches a few segments at a time
}

// --- lifecycle ------------------------------------------------------------------------------

void CharacterMotor::Awake() {
    _capsule = GetComponent<engine::CapsuleCollider>();
    _animator = GetComponent<engine::Animator>();
    _body = GetComponent<engine::Rigidbody>();
    _originalPosition = transform().position();
    // All three angles start equal, so the first late step sees no change of Angle and leaves
    // _nextAngle alone.
    _nextAngle = Angle;
    _previousAngle = Angle;
    // Faces the walking direction at once instead of turning toward it over the first fixed steps.
    transform().SetRotation(math::YawRotation(WalkAngle()));
    if (!_capsule.get() || !_animator.get() || !_body.get()) {
        // Every step reads these three; without one the motor cannot run at all.
        engine::Log::Error("CharacterMotor on '", gameObject().path(), "' needs a Rigidbody, a CapsuleCollider and an ",
                           "Animator on its object (missing:", _body.get() ? "" : " Rigidbody",
                           _capsule.get() ? "" : " CapsuleCollider", _animator.get() ? "" : " Animator",
                           "); the motor is disabled");
        SetEnabled(false);
    }
}

// A dead character that is enabled again stays out of the registry. Setting the flag here keeps
// updateRegistration from registering the motor a second time in the next late step.
void CharacterMotor::OnEnable() {
    if (IsAlive) {
        Characters::Register(this);
        _hasRegistered = true;
    }
}

void CharacterMotor::Start() {
    // Animators evaluate before the late steps, so the first one would see the controller's
    // defaults ("IsGrounded" false) and play a fall and a landing for a character standing at
    // the start of a level. Probe the ground once and feed the animator before then. (The
    // probe's walk-off input for a character standing on another is the late step's to give.)
    const float input = _movementInput;
    updateGround();
    _movementInput = input;
    // The step is zero because no time has passed yet; the call is only there to hand over the
    // state just probed.
    updateAnimator(0);
}

// This also runs for a motor that updateRegistration has already taken out after a death, so
// Unregister has to accept a motor without an entry. Clearing the flag lets a later enable start
// from a consistent state.
void CharacterMotor::OnDisable() {
    Characters::Unregister(this);
    _hasRegistered = false;
}

// --- late step ------------------------------------------------------------------------------

void CharacterMotor::LateUpdate() {
    // Comes first, so that a change of IsAlive since the last frame reaches the registry before
    // the rest of this step runs.
    updateRegistration();
    // Called from the late step of each motor, so with several characters it runs several times in
    // a frame. It comes before the delta time is read.
    HitPauseManager::Update();
    const float dt = frameDeltaTime();
    // A direct change of Angle also withdraws a turn preview.
    if (Angle != _previousAngle) {
        _previousAngle = Angle;
        _nextAngle = Angle;
    }
    // Must precede updateFall: it may start the deferred fall of a dead character, and updateFall
    // then sees _isFalling in the same step.
    updateLayer();
    releaseLostHolds();

    // Sense.
    updateGround();
    updateWallAndObstacle();
    updatePush();
    updateFall();
    // Counted down after updateLayer has read it, so a dead character whose invincibility runs out
    // here begins its fall in the next late step.
    if (Positive(_invincibilityTimer)) _invincibilityTimer -= dt;

    // Combat, ledges, ropes, effects and animation.
    updateGettingHit();
    updateWeapons();
    updateEdge();
    updateRope(dt);
    updateSlide();
    updateAnimator(dt);
    updateIK(dt);

    // Decide: the jump acts on the request latched by the previous late step.
    applyJump();
    // Runs before updateSpeedTrail, so the trail is hidden in the same step in which the speed-up
    // ends.
    updateSpeedUp(dt);
    updateSpeedTrail();
    // A sliding character always walks toward its facing side.
    if (_isSliding) _movementInput = Direction == CharacterDirection::Right ? 1.0f : -1.0f;
    // Half of full input is needed, so a slight stick movement does not break a combo. The input
    // forced by sliding just above has size 1 and therefore counts as well.
    if (_isDoingCombo && std::fabs(_movementInput) > 0.5f) _wantsToBreakCombo = true;
    // Has to come after applyJump, which would otherwise act on this frame's request at once, and
    // before clearInputs, which wipes the values copied here.
    latchInputs();
    updateRopeClimb(dt);
    updateTimers(dt);
    // Stays last: updateRopeClimb still reads _climbInput and updateTimers still reads
    // _movementInput.
    clearInputs();
}

// IsAlive is a plain field that can be set from outside, so it is compared with _hasRegistered on
// every late step. The registry is touched only when the two disagree, that is once per death or
// revival.
void CharacterMotor::updateRegistration() {
    if (IsAlive && !_hasRegistered) {
        _hasRegistered = true;
        Characters::Register(this);
    } else if (!IsAlive && _hasRegistered) {
        _hasRegistered = false;
        Characters::Unregister(this);
    }
}

// The character's own time step: that of an enabled CharacterTime on the object, otherwise the
// engine's. The first CharacterTime that is not destroyed decides, so if it is disabled the search
// ends and the engine's step is used.
float CharacterMotor::frameDeltaTime() const {
    // Compared by type, not cast: this runs for every character every frame.
    const engine::TypeInfo* type = engine::TypeOf<CharacterTime>();
    // The type must match exactly, which is what makes the static_cast below valid; a class
    // derived from CharacterTime would not be found.
    for (const auto& c : gameObject().components())
        if (c->type() == type && !c->_destroyedFlag()) {
            if (c->isActiveAndEnabled()) return static_cast<const CharacterTime&>(*c).DeltaTime();
            break;
        }
    return engine::Time::deltaTime();
}

void CharacterMotor::updateLayer() {
    // A living character is on the standing layer unless it is in a fall that is not temporary. A
    // dead one is on the down layer from the first step, even while its invincibility still delays
    // the fall.
    int layer;
    if (IsAlive || _isFalling || Positive(_invincibilityTimer)) {
        layer = IsAlive && (!_isFalling || _isTemporaryFall) ? kStandingLayer : kDownLayer;
    } else {
        // Dead, not yet falling and no longer invincible: the deferred fall of a death begins.
        _isFalling = true;
        // Clears what an earlier knockdown may have left, so the death starts as a fresh, lasting
        // fall. With _isFalling now set, this branch is not entered again while the fall lasts.
        _isStandingUp = false;
        _isTemporaryFall = false;
        _hasBeganFalling = false;
        layer = kDownLayer;
    }
    gameObject().SetLayer(layer);
}

void CharacterMotor::updateSpeedUp(float dt) {
    // With 0.01 seconds left and a step of 0.02 the timer becomes -0.01, and the next line
    // restores normal speed in the same step. A speed-up set without a positive timer is therefore
    // lost here.
    if (_speedTimer >= 0) _speedTimer -= dt;
    if (!Positive(_speedTimer)) _speedUp = 1;
}

void CharacterMotor::updateSpeedTrail() {
    Trail* trail = SpeedTrail.get();
    if (!trail) return;
    // The margin above 1 keeps rounding from showing the trail at normal speed. A dash shows it
    // whatever the speed factor is.
    if (_speedUp > 1.01f || _isDashing) trail->Show();
    else trail->Hide();
}

void CharacterMotor::latchInputs() {
    // The copy outlives clearInputs, so the movement wish is still there after this late step has
    // ended, until the next one replaces it.
    _movement = _movementInput;
    // A jump is requested only on the first frame of a run of frames with jump input.
    _wantsToJump = _jumpInput && !_previousJumpInput;
    // With jump input in three frames running, _wantsToJump is true, false, false. A frame without
    // input is needed before the next request, so holding the button does not repeat the jump.
    _previousJumpInput = _jumpInput;
}

void CharacterMotor::updateRopeClimb(float dt) {
    if (!IsHangingOnRope()) {
        _ropeClimb = 0;
        return;
    }
    Rope* segment = _legGrabbedRope.get();
    // The segment held by the legs decides when there is one, otherwise the one in the hands.
    // Hanging must imply a live hand segment, since it is used without a check here and again at
    // the end.
    if (!segment) segment = _handGrabbedRope.Object.get();
    Vector3 v = segment->Velocity();
    // Both tests use only the horizontal part: a velocity of (0.9, 3, 0.9) has a horizontal speed
    // of about 1.27, above 1.2, so the intent fades. It fades at 1 per second and builds up at 5
    // per second, so going from 0 to full takes 0.2 seconds. Clamp01 limits the change in one long
    // frame to 1.
    Vector3 o = segment->OffsetToParent();
    // A rope swinging fast or hanging far out cannot be climbed: the intent fades out.
    if (std::hypot(v.x, v.z) > 1.2f || std::hypot(o.x, o.z) > 1.0f)
        _ropeClimb = math::MoveToward(_ropeClimb, 0.0f, math::Clamp01(dt));
    else
        _ropeClimb = math::MoveToward(_ropeClimb, _climbInput, math::Clamp01(5 * dt));
    // Tests the raw input rather than _ropeClimb, so trying to climb calms the rope even while its
    // swing keeps the climb intent fading.
    if (std::fabs(_climbInput) > 0.5f) _handGrabbedRope.Object->Calm();
}

void CharacterMotor::updateTimers(float dt) {
    // Handled by hand rather than by CountDown because the flag has to drop in the very step in
    // which the timer runs out. A timer that is already negative leaves _isSecondJumping
    // untouched.
    if (_secondJumpTimer >= 0) {
        _secondJumpTimer -= dt;
        if (_secondJumpTimer <= 0) _isSecondJumping = false;
    }
    CountDown(_postDashGravityTimer, dt);
    CountDown(_wallJumpTimer, dt);
    // Held at its full value while on a rope, so the time during which ropes are ignored starts to
    // run only after letting go.
    if (IsHangingOnRope()) _freeRopeTimer = Climbing.RopeIgnoreTime;
    else CountDown(_freeRopeTimer, dt);
    // One timer serves ledges and ropes: passing from one to the other without a step in between
    // does not restart it. Like the other timers that count up, it goes back to 0 as soon as its
    // condition fails.
    if (IsHangingOnEdge() || IsHangingOnRope()) CountUp(_hangTimer, dt);
    else _hangTimer = 0;
    // Sliding has already replaced the input with 1 or -1 by now, so a sliding character counts as
    // moving even without player input.
    if (Positive(std::fabs(_movementInput))) _noMovementTimer = 0;
    else CountUp(_noMovementTimer, dt);
    if (_isGrounded) CountUp(_groundTimer, dt);
    else _groundTimer = 0;
    CountDown(_jumpTimer, dt);
    // The flag ends 0.1 seconds before the timer does: a timer set to 0.3 keeps _isJumping for
    // about 0.2 seconds. A jump that sets the flag without a timer above 0.1 loses it here in the
    // same late step.
    if (_jumpTimer < 0.1f) _isJumping = false;
    CountDown(_footDelay, dt);
    CountDown(_landDelay, dt);
}

// Inputs last for one late step, so whoever controls the character has to give them again every
// frame. A controller that stops calling leaves the character without input instead of repeating
// the last one.
void CharacterMotor::clearInputs() {
    _jumpInput = false;
    _movementInput = 0;
    _climbInput = 0;
}

// --- fixed step -----------------------------------------------------------------------------

void CharacterMotor::FixedUpdate() { PerformPixedUpdate(engine::Time::deltaTime()); }

// One fixed step of the motor, with its length as a parameter and reflected as a method, so it can
// also be run from outside the engine's own callback. FixedUpdate passes the engine's step here,
// not frameDeltaTime, so a CharacterTime does not change this dt.
void CharacterMotor::PerformPixedUpdate(float dt) {
    applyMovement(dt);
    applyGravity(dt);
    applyTurn(dt);
    applyEdge(dt);
    applyPath();
}

// --- properties -----------------------------------------------------------------------------

OnAction* CharacterMotor::Action() const {
    // The earliest entered action that is valid for this object wins. References whose object is
    // gone are skipped but stay in the list.
    for (const auto& a : _actions)
        if (OnAction* action = a.get())
            if (action->IsValid(&gameObject())) return action;
    return nullptr;
}

// The ground, a ledge and a rope each take precedence over a wall, so at most one of these holds
// is reported for a character touching several.
bool CharacterMotor::IsOnWall() const {
    if (_isGrounded || !_wall.get() || _edge.get() || IsHangingOnRope()) return false;
    // The normal points away from the wall, so a negative product means facing into it: forward
    // (1, 0, 0) against normal (-1, 0, 0) gives -1. Facing along the wall gives 0 and does not
    // count.
    return glm::dot(transform().forward(), _wallNormal) < 0;
}

// Twice the half height of the capsule's world bounds, so the object's scale is included. It needs
// the capsule found in Awake.
float CharacterMotor::height() const { return _capsule->bounds().extents.y * 2; }

engine::Vector3 CharacterMotor::bodyPoint(float h) const { return transform().position() + Vector3(0, h, 0); }

float CharacterMotor::bodyYaw() const { return math::YawOf(transform().forward()); }

// How well a yaw agrees with the walking direction, from 1 down to 0.
float CharacterMotor::directionStrength(float yaw) const {
    float d = std::fabs(math::DeltaAngle(yaw, WalkAngle()));
    // Full strength up to 90 degrees off, then a linear drop: 135 degrees gives 0.5 and 180
    // degrees gives 0. Both branches give 1 at 90, so there is no jump in the value.
    return d <= 90 ? 1.0f : 2.0f - d / 90.0f;
}

// Changes only the facing; the object's rotation is not touched here.
void CharacterMotor::flipDirection() {
    Direction = Direction == CharacterDirection::Right ? CharacterDirection::Left : CharacterDirection::Right;
}

// --- operations -----------------------------------------------------------------------------

void CharacterMotor::EnterAction(engine::Ref<OnAction> action) {
    if (!action.get()) return;
    // Each action is kept once. LeaveAction removes a single entry, so a duplicate from entering
    // twice would stay behind after leaving.
    if (std::find(_actions.begin(), _actions.end(), action) == _actions.end()) _actions.push_back(action);
}

void CharacterMotor::LeaveAction(engine::Ref<OnAction> action) {
    auto it = std::find(_actions.begin(), _actions.end(), action);
    // Leaving an action that was never entered, or was already left, does nothing. Erasing keeps
    // the order of the rest, on which the choice in Action depends.
    if (it != _actions.end()) _actions.erase(it);
}

// --- reflection -----------------------------------------------------------------------------

REFLECT_ENUM(CharacterDirection) {
    t.Member("Right", CharacterDirection::Right);
    t.Member("Left", CharacterDirection::Left);
}

REFLECT_RECORD(CharacterMotor::TurnDesc) {
    t.Field("Turn", &CharacterMotor::TurnDesc::Turn, "the turn volume");
    t.Field("Position", &CharacterMotor::TurnDesc::Position, "where it was entered");
    t.Field("PreviousAngle", &CharacterMotor::TurnDesc::PreviousAngle, "the path angle before it");
}

REFLECT_RECORD(CharacterMotor::RopeBit) {
    t.Field("Object", &CharacterMotor::RopeBit::Object, "the rope segment");
    t.Field("LastLocalPosition", &CharacterMotor::RopeBit::LastLocalPosition, "the grip in the segment's space");
}

// Members are listed by hand, so a new setting, state member or method stays unknown to reflection
// until it gets a line here.
REFLECT_COMPONENT(CharacterMotor) {
    t.Doc("The movement and state machine of every character (player and enemies): walking along the path, jumps, walls, ledges, ropes, turns, attacks, hits and death.");
    using M = CharacterMotor;
    t.Field("IsAlive", &M::IsAlive, "false once dead");
    t.Field("InSafeZone", &M::InSafeZone, "inside a safe zone (checkSafeZone does not release its enemy)");
    t.Field("CanBeMadeToFall", &M::CanBeMadeToFall, "fall volumes and strong dashes can knock it down");
    t.Field("HittingInterruptsAttacks", &M::HittingInterruptsAttacks, "a hit taken cancels its swing");
    t.Field("Weapon", &M::Weapon, "its weapon (on a child object)");
    t.Field("Shield", &M::Shield, "its shield object (hidden while hanging)");
    t.Field("Angle", &M::Angle, "yaw of the path's positive direction, degrees (90: +x runs to screen right)");
    t.Field("Direction", &M::Direction, "facing along the path at start: Right or Left");
    t.Field("SpeedTrail", &M::SpeedTrail, "trail shown while running fast (optional)");
    t.Field("Walk", &M::Walk, "walking");
    t.Field("Dash", &M::Dash, "dashing");
    t.Field("Slope", &M::Slope, "slopes and sliding");
    t.Field("Air", &M::Air, "jumps and falling");
    t.Field("Wall", &M::Wall, "wall slides and wall jumps");
    t.Field("Climbing", &M::Climbing, "ledges and ropes");
    t.Field("IK", &M::IK, "hands, hips and head while hanging");

    t.State("_hasRegistered", &M::_hasRegistered);
    t.State("_animator", &M::_animator);
    t.State("_body", &M::_body);
    t.State("_capsule", &M::_capsule);
    t.State("_speedUp", &M::_speedUp);
    t.State("_speedTimer", &M::_speedTimer);
    t.State("_isDashing", &M::_isDashing);
    t.State("_doesDashCausesToFall", &M::_doesDashCausesToFall);
    t.State("_dashDelta", &M::_dashDelta);
    t.State("_coveredDashDistance", &M::_coveredDashDistance);
    t.State("_dashDistance", &M::_dashDistance);
    t.State("_dashHits", &M::_dashHits);
    t.State("_nextAngle", &M::_nextAngle);
    t.State("_previousAngle", &M::_previousAngle);
    t.State("_movementInput", &M::_movementInput);
    t.State("_climbInput", &M::_climbInput);
    t.State("_jumpInput", &M::_jumpInput);
    t.State("_previousJumpInput", &M::_previousJumpInput);
    t.State("_noMovementTimer", &M::_noMovementTimer);
    t.State("_groundTimer", &M::_groundTimer);
    t.State("_jumpTimer", &M::_jumpTimer);
    t.State("_hangTimer", &M::_hangTimer);
    t.State("_freeRopeTimer", &M::_freeRopeTimer);
    t.State("_freeTimedRope", &M::_freeTimedRope);
    t.State("_wallJumpTimer", &M::_wallJumpTimer);
    t.State("_postDashGravityTimer", &M::_postDashGravityTimer);
    t.State("_movement", &M::_movement);
    t.State("_ropeClimb", &M::_ropeClimb);
    t.State("_wantsToStandUp", &M::_wantsToStandUp);
    t.State("_wasJustHit", &M::_wasJustHit);
    t.State("_isGettingHit", &M::_isGettingHit);
    t.State("_isEdgeJumping", &M::_isEdgeJumping);
    t.State("_isGrounded", &M::_isGrounded);
    t.State("_isPushing", &M::_isPushing);
    t.State("_isEdgeClimbing", &M::_isEdgeClimbing);
    t.State("_edgeClimbProgress", &M::_edgeClimbProgress);
    t.State("_obstacle", &M::_obstacle);
    t.State("_wall", &M::_wall);
    t.State("_wallNormal", &M::_wallNormal);
    t.State("_canDoSecondJump", &M::_canDoSecondJump);
    t.State("_isSecondJumping", &M::_isSecondJumping);
    t.State("_secondJumpTimer", &M::_secondJumpTimer);
    t.State("_comboIndex", &M::_comboIndex);
    t.State("_isDoingCombo", &M::_isDoingCombo);
    t.State("_isDoingNonComboAttack", &M::_isDoingNonComboAttack);
    t.State("_wantsToAttack", &M::_wantsToAttack);
    t.State("_hasStartedCurrentAttack", &M::_hasStartedCurrentAttack);
    t.State("_hasReachedComboAnimation", &M::_hasReachedComboAnimation);
    t.State("_wantsToBreakCombo", &M::_wantsToBreakCombo);
    t.State("_wantsToJump", &M::_wantsToJump);
    t.State("_isJumping", &M::_isJumping);
    t.State("_jumpLegTimer", &M::_jumpLegTimer);
    t.State("_currentFoot", &M::_currentFoot);
    t.State("_footDelay", &M::_footDelay);
    t.State("_landDelay", &M::_landDelay);
    t.State("_invincibilityTimer", &M::_invincibilityTimer);
    t.State("_isFalling", &M::_isFalling);
    t.State("_isStandingUp", &M::_isStandingUp);
    t.State("_isTemporaryFall", &M::_isTemporaryFall);
    t.State("_hasBeganFalling", &M::_hasBeganFalling);
    t.State("_isOnSlope", &M::_isOnSlope);
    t.State("_isSliding", &M::_isSliding);
    t.State("_isWallSliding", &M::_isWallSliding);
    t.State("_isOnWalkableSurface", &M::_isOnWalkableSurface);
    t.State("_raycastHits", &M::_raycastHits);
    t.State("_secondaryRaycastHits", &M::_secondaryRaycastHits);
    t.State("_colliders", &M::_colliders);
    t.State("_edge", &M::_edge);
    t.State("_wasHangingOnEdge", &M::_wasHangingOnEdge);
    t.State("_lastEdgeRight", &M::_lastEdgeRight);
    t.State("_lastLocalPointOnEdge", &M::_lastLocalPointOnEdge);
    t.State("_lastEdgeRelevantPosition", &M::_lastEdgeRelevantPosition);
    t.State("_handGrabbedRope", &M::_handGrabbedRope);
    t.State("_nearestHipRope", &M::_nearestHipRope);
    t.State("_relativeHeadPosition", &M::_relativeHeadPosition);
    t.State("_relativeLeftHandPosition", &M::_relativeLeftHandPosition);
    t.State("_relativeRightHandPosition", &M::_relativeRightHandPosition);
    t.State("_relativeHipPosition", &M::_relativeHipPosition);
    t.State("_ropeHipOffset", &M::_ropeHipOffset);
    t.State("_relativeHeadHeight", &M::_relativeHeadHeight);
    t.State("_relativeHipHeight", &M::_relativeHipHeight);
    t.State("_legGrabbedRope", &M::_legGrabbedRope);
    t.State("_ropeAngle", &M::_ropeAngle);
    t.State("_collidedRopeBits", &M::_collidedRopeBits);
    t.State("_actions", &M::_actions);
    t.State("_turns", &M::_turns);
    t.State("_originalPosition", &M::_originalPosition);
    t.State("_leftArmIK", &M::_leftArmIK);
    t.State("_rightArmIK", &M::_rightArmIK);
    t.State("_headIK", &M::_headIK);
    t.State("_armIKIntensity", &M::_armIKIntensity);
    t.State("_headIKIntensity", &M::_headIKIntensity);
    t.State("_hipIKIntensity", &M::_hipIKIntensity);
    t.State("_ropeBodyShift", &M::_ropeBodyShift);

    t.Method("InputMovement", &M::InputMovement);
    t.Method("InputClimb", &M::InputClimb);
    t.Method("InputJump", &M::InputJump);
    t.Method("InputAttack", &M::InputAttack);
    t.Method("EnterSafeZone", &M::EnterSafeZone);
    t.Method("EnterAction", &M::EnterAction);
    t.Method("LeaveAction", &M::LeaveAction);
    t.Method("PerformDash", &M::PerformDash);
    t.Method("SpeedUp", &M::SpeedUp);
    t.Method("InputTurn", &M::InputTurn);
    t.Method("InputNextAngle", &M::InputNextAngle);
    t.Method("CancelNextAngle", &M::CancelNextAngle);
    t.Method("KnockOut", &M::KnockOut);
    t.Method("StandUp", &M::StandUp);
    t.Method("Die", &M::Die);
    t.Method("PerformPixedUpdate", &M::PerformPixedUpdate);
    t.Message("Die", &M::Die);
    t.Message("OnHit", &M::OnHit);
}
