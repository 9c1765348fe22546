#pragma once
// CharacterMotor: the movement and action state machine shared by the player and every enemy.
// Controllers write its inputs during the frame step; its late step senses the surroundings,
// advances every state and timer, decides jumps and feeds the animator; each fixed step turns
// the latched intent into the rigid body's velocity and keeps the body on its walking path.
//
// The class is declared here once; its steps live in one source file per concern:
// motor.cpp (data, lifecycle, step order, timers), motor_ground.cpp, motor_jump.cpp,
// motor_walls.cpp, motor_turns.cpp, motor_animation.cpp, motor_combat.cpp, motor_edge.cpp,
// motor_rope.cpp and motor_ik.cpp.
#include <span>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "src/motor/edge.h"
#include "src/motor/ik.h"
#include "src/motor/motor_settings.h"
#include "src/motor/rope.h"
#include "src/motor/turn.h"
#include "src/scripting/executable.h"

// The motor holds its weapon and trails by handle only: their headers (which include this
// one) are needed in the sources that use them.
class Trail;
class Weapon;
struct Hit;

class CharacterMotor final : public engine::Component {
public:
    // One passed turn of the walking path.
    struct TurnDesc {
        engine::Ref<::Turn> Turn;
        engine::Vector3 Position{0};  // the turn object's position when it was passed
        float PreviousAngle = 0;      // Angle before the turn
    };
    // One rope segment touched.
    struct RopeBit {
        engine::Ref<Rope> Object;
        engine::Vector3 LastLocalPosition{0};  // the touching point in the segment's frame
    };

    static constexpr int kStandingLayer = 8;  // standing, living characters
    static constexpr int kDownLayer = 9;      // knocked-down and dead characters
    static constexpr size_t kProbeHits = 32;

    CharacterMotor();

    // --- designer fields ---------------------------------------------------------------------
    bool IsAlive = true;
    bool InSafeZone = false;
    bool CanBeMadeToFall = true;
    bool HittingInterruptsAttacks = true;
    engine::Ref<::Weapon> Weapon;
    engine::Ref<engine::GameObject> Shield;
    float Angle = 90;  // yaw of the path's positive direction
    CharacterDirection Direction = CharacterDirection::Right;
    engine::Ref<Trail> SpeedTrail;
    WalkSettings Walk;
    DashSettings Dash;
    SlopeSettings Slope;
    AirSettings Air;
    WallSettings Wall;
    ClimbingSettings Climbing;
    IKSettings IK;

    // --- properties --------------------------------------------------------------------------
    OnAction* Action() const;
    bool IsDashing() const { return _isDashing; }
    float NextAngle() const { return _nextAngle; }
    float WalkAngle() const { return Direction == CharacterDirection::Right ? Angle : Angle - 180; }
    bool IsBlocked() const { return _obstacle.get() != nullptr; }
    engine::GameObject* Obstacle() const { return _obstacle.get(); }
    bool IsGrounded() const { return _isGrounded; }
    bool IsPushing() const { return _isPushing; }
    bool IsFacingWalkDirection() const { return directionStrength() > 0.5f; }
    engine::Vector3 Forward() const { return engine::math::YawDirection(WalkAngle()); }
    engine::Vector3 CameraRight() const { return engine::math::YawDirection(Angle); }
    engine::Vector3 CameraLeft() const { return -CameraRight(); }
    bool IsFalling() const { return _isFalling; }
    bool IsOnWall() const;
    bool IsOnSlope() const { return _isOnSlope; }
    bool IsOnWalkableSurface() const { return _isOnWalkableSurface; }
    bool IsInvincible() const { return _invincibilityTimer > engine::math::Epsilon; }
    bool IsGettingHit() const { return _isGettingHit; }
    bool IsAttacking() const { return _isDoingCombo; }
    // Evaluating it records the result for the next evaluation (a hanging character keeps
    // hanging while it moves up).
    bool IsHangingOnEdge() const;
    bool IsHangingOnRope() const { return _handGrabbedRope.Object.get() != nullptr; }
    bool IsRopeClimbing() const { return IsHangingOnRope() && std::fabs(_ropeClimb) > 0.5f; }
    // The capsule's current world height: twice the vertical half-extent of its world bounds.
    float height() const;

    // --- inputs (controllers call them in the frame step; the late step clears them) ----------
    void InputMovement(float value) { _movementInput = value; }
    void InputClimb(float direction) { _climbInput = direction; }
    void InputJump() { _jumpInput = true; }
    void InputAttack() { _wantsToAttack = true; }

    // --- operations --------------------------------------------------------------------------
    void EnterSafeZone(bool val) { InSafeZone = val; }
    void EnterAction(engine::Ref<OnAction> action);
    void LeaveAction(engine::Ref<OnAction> action);
    void PerformDash(float distance, bool causesToFall);
    void SpeedUp(float scale, float duration);
    void InputTurn(engine::Ref<::Turn> turn, float angle);
    void InputNextAngle(float angle) { _nextAngle = angle; }
    void CancelNextAngle() { _nextAngle = Angle; }
    bool IsLastTurn(const ::Turn* turn) const;
    // Called by Edge and Rope volumes as the character enters (and, for ledges, stays in) and
    // leaves them: the ledge or rope segment comes within reach or goes out of it.
    void Grab(Edge* edge);
    void Release(Edge* edge);
    void Grab(Rope* rope);
    void Release(Rope* rope);
    void KnockOut(bool isTemporary);
    void StandUp();
    void Die();
    void OnHit(const Hit& hit);
    // One fixed step of length dt.
    void PerformPixedUpdate(float dt);

    // --- hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void LateUpdate() override;
    void FixedUpdate() override;

private:
    REFLECTED_FRIEND;
    // Components that read or write the motor's state by name.
    friend class Turn;
    friend class PlayerController;
    friend class PlatformerCamera;

    // --- late step (in frame order) ----------------------------------------------------------
    void updateRegistration();
    float frameDeltaTime() const;
    void updateLayer();
    void updateGround();
    void updateWallAndObstacle();
    void updatePush();
    void updateFall();
    void updateGettingHit();
    void updateWeapons();
    void updateCombo(::Weapon& weapon);
    void updateSingleAttack(::Weapon& weapon);
    void endCombo(::Weapon& weapon);
    // Ends whatever attack runs and the weapon's use.
    void stopAttacking(::Weapon& weapon);
    // Standing still on the ground with a weapon that has combo steps.
    bool canDoCombo(const ::Weapon& weapon) const;
    // Shows or hides the weapon and shield objects; hiding also drops the attack request.
    void showEquipment(bool shown);
    // Lets go of ledges and rope segments that were destroyed or switched off.
    void releaseLostHolds();
    void letGoOfEdge();
    void updateEdge();
    void updateEdgePoints(const Edge& edge);
    void updateRope(float dt);
    void updateSlide();
    void updateAnimator(float dt);
    void updateIK(float dt);
    // One arm's solve toward `target`, applied with `weight`.
    void reachWithArm(::IK& ik, const IKChain& chain, engine::Transform& hand, const engine::Vector3& target, float weight);
    // Moves the drawn body back from the rope's strands it would pass through, hands kept.
    void keepBodyOffRope(Rope& held, engine::Transform& hips, engine::Transform* leftHand, engine::Transform* rightHand);
    void applyJump();
    void updateSpeedUp(float dt);
    void updateSpeedTrail();
    void latchInputs();
    void updateRopeClimb(float dt);
    void updateTimers(float dt);
    void clearInputs();

    // --- fixed step (in step order) ----------------------------------------------------------
    void applyMovement(float dt);
    void applyDash(float dt);
    void applyEdgeClimbStart();
    void applyRopePush(float dt);
    void applyGravity(float dt);
    void holdFeetOnGround(float dt);
    void applyEdgeHold(float dt);
    void applyTurn(float dt);
    void applyEdge(float dt);
    void applyPath();

    // --- helpers -----------------------------------------------------------------------------
    float directionStrength() const { return directionStrength(bodyYaw()); }
    // The same for a body at `yaw`.
    float directionStrength(float yaw) const;
    float bodyYaw() const;
    engine::GameObject* findObstacle(float directionAngle, float height, float threshold,
                                     engine::Vector3& normal);
    // Whether a probe hit is to be skipped: a trigger, a layer that ignores ours, our own object.
    bool skipProbeHit(const engine::RaycastHit& hit, uint32_t collidesWith) const;
    uint32_t probeCollisionMask() const;
    int castProbe(const engine::Vector3& origin, const engine::Vector3& direction, float length,
                  std::vector<engine::RaycastHit>& hits);
    void releaseEdgeForJump();
    void flipDirection();

    // Rope helpers: the touched segments that span a body point, the rope's swing angle at the
    // grip and the directions derived from it.
    Rope* idealRope(const engine::Vector3& point) const;
    // Without a touched segment nothing is measured (the body points read the capsule's bounds).
    Rope* idealHandGrabbedRope() const { return _collidedRopeBits.empty() ? nullptr : idealRope(handPosition()); }
    Rope* idealNearestHipRope() const { return _collidedRopeBits.empty() ? nullptr : idealRope(hipPosition()); }
    Rope* idealLegGrabbedRope() const { return _collidedRopeBits.empty() ? nullptr : idealRope(legPosition()); }
    float currentRopeAngle() const;
    engine::Vector3 ropeUp() const;
    engine::Vector3 ropeForward() const { return CameraRight(); }

    // Body points: the feet are the object's origin, the head one height above it.
    float headHeight() const { return height(); }
    float handHeight() const { return 0.8f * height(); }
    float hipHeight() const { return 0.4f * height(); }
    float legHeight() const { return 0.2f * height(); }
    engine::Vector3 headPosition() const { return bodyPoint(headHeight()); }
    engine::Vector3 handPosition() const { return bodyPoint(handHeight()); }
    engine::Vector3 hipPosition() const { return bodyPoint(hipHeight()); }
    engine::Vector3 legPosition() const { return bodyPoint(legHeight()); }
    engine::Vector3 bodyPoint(float h) const;

    // --- state -------------------------------------------------------------------------------
    bool _hasRegistered = false;
    engine::Ref<engine::Animator> _animator;
    engine::Ref<engine::Rigidbody> _body;
    engine::Ref<engine::CapsuleCollider> _capsule;
    float _speedUp = 1;
    float _speedTimer = 0;
    bool _isDashing = false;
    bool _doesDashCausesToFall = false;
    float _dashDelta = 0;
    float _coveredDashDistance = 0;
    float _dashDistance = 0;
    std::vector<engine::Ref<engine::GameObject>> _dashHits;
    float _nextAngle = 0;
    float _previousAngle = 0;
    float _movementInput = 0;
    float _climbInput = 0;
    bool _jumpInput = false;
    bool _previousJumpInput = false;
    float _noMovementTimer = 0;
    float _groundTimer = 0;
    float _jumpTimer = 0;
    float _hangTimer = 0;
    float _freeRopeTimer = 1;
    engine::Ref<Rope> _freeTimedRope;
    float _wallJumpTimer = 0;
    float _postDashGravityTimer = 0;
    float _movement = 0;
    float _ropeClimb = 0;
    bool _wantsToStandUp = false;
    bool _wasJustHit = false;
    bool _isGettingHit = false;
    bool _isEdgeJumping = false;
    bool _isGrounded = true;
    bool _isPushing = false;
    bool _isEdgeClimbing = false;
    float _edgeClimbProgress = 0;  // share of the climb's way covered, 0 to 1
    engine::Ref<engine::GameObject> _obstacle;
    engine::Ref<engine::GameObject> _wall;
    engine::Vector3 _wallNormal{0};
    bool _canDoSecondJump = true;
    bool _isSecondJumping = false;
    float _secondJumpTimer = 0;
    int32_t _comboIndex = 0;
    bool _isDoingCombo = false;
    bool _isDoingNonComboAttack = false;
    bool _wantsToAttack = false;
    bool _hasStartedCurrentAttack = false;
    bool _hasReachedComboAnimation = false;
    bool _wantsToBreakCombo = false;
    bool _wantsToJump = false;
    bool _isJumping = false;
    float _jumpLegTimer = 0;
    float _currentFoot = 0;
    float _footDelay = 0;
    float _landDelay = 0;
    float _invincibilityTimer = 0;
    bool _isFalling = false;
    bool _isStandingUp = false;
    bool _isTemporaryFall = false;
    bool _hasBeganFalling = false;
    bool _isOnSlope = false;
    bool _isSliding = false;
    bool _isWallSliding = false;
    bool _isOnWalkableSurface = false;
    std::vector<engine::RaycastHit> _raycastHits;
    std::vector<engine::RaycastHit> _secondaryRaycastHits;
    std::vector<engine::Collider*> _colliders;
    engine::Ref<Edge> _edge;
    mutable bool _wasHangingOnEdge = false;
    engine::Vector3 _lastEdgeRight{0};
    engine::Vector3 _lastLocalPointOnEdge{0};
    engine::Vector3 _lastEdgeRelevantPosition{0};
    RopeBit _handGrabbedRope;
    engine::Ref<Rope> _nearestHipRope;
    engine::Vector3 _relativeHeadPosition{0};
    engine::Vector3 _relativeLeftHandPosition{0};
    engine::Vector3 _relativeRightHandPosition{0};
    engine::Vector3 _relativeHipPosition{0};
    float _ropeHipOffset = 0;
    float _relativeHeadHeight = 0;
    float _relativeHipHeight = 0;
    engine::Ref<Rope> _legGrabbedRope;
    float _ropeAngle = 0;
    std::vector<RopeBit> _collidedRopeBits;
    std::vector<engine::Ref<OnAction>> _actions;
    std::vector<TurnDesc> _turns;
    engine::Vector3 _originalPosition{0};
    ::IK _leftArmIK;
    ::IK _rightArmIK;
    ::IK _headIK;
    float _armIKIntensity = 0;
    float _headIKIntensity = 0;
    float _hipIKIntensity = 0;
    // How far the drawn body was last moved off the rope's strands; fades out after letting go.
    engine::Vector3 _ropeBodyShift{0};
    // The highest ground the last probe found under the feet, and its normal: the fixed steps
    // keep the feet from passing through it (holdFeetOnGround).
    engine::Vector3 _groundPoint{0};
    engine::Vector3 _groundNormal{0, 1, 0};
};
