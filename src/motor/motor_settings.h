#pragma once
// Tuning records of CharacterMotor: plain values edited per character in scene data. Each
// record's Default() gives the designer defaults, which are also what a default-constructed
// record holds, so a scene file only names the values it changes.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"

// Facing along the walking path: toward its positive side (Right) or its negative side (Left).
enum class CharacterDirection : int32_t { Right = 0, Left = 1 };

// Movement on the ground.
struct WalkSettings {
    float Speed = 5;               // target along-path speed at full input
    float Acceleration = 10;       // approach rate toward the target while there is input
    float Decceleration = 20;      // approach rate toward 0 without input
    float TurnSpeed = 7;           // approach rate of the body's yaw toward the walk angle
    float ObstacleThreshold = 0.1f;  // obstacle probe length beyond the capsule radius
    float PushThreshold = 0.05f;     // pushable probe length beyond the capsule radius
    static WalkSettings Default() { return {}; }
};

struct DashSettings {
    float Speed = 15;                             // progress rate: Speed × step ÷ distance
    engine::Vector2 Push = engine::Vector2(200, 200);  // force on passed bodies: x forward, y up
    float NoGravityTime = 0.35f;                  // airborne seconds without gravity after a dash
    static DashSettings Default() { return {}; }
};

// Angles in degrees between a surface's normal and world up.
struct SlopeSettings {
    float MinSlopeAngle = 25;  // steeper than this (and below the max) is a slide slope
    float MaxSlopeAngle = 60;
    float MaxWalkAngle = 35;   // less steep than this is walkable
    static SlopeSettings Default() { return {}; }
};

struct AirSettings {
    float Speed = 4;
    float Acceleration = 5;
    float Decceleration = 5;
    float GroundJumpStrength = 10;  // vertical speed of a jump from the ground
    float AirJumpStrength = 10;     // vertical speed of every other jump
    float Gravity = 20;             // downward acceleration
    float GroundThreshold = 0.2f;   // reach of the ground probe below the feet
    static AirSettings Default() { return {}; }
};

struct WallSettings {
    float JumpStrength = 5;   // speed added away from the wall by a wall jump
    float JumpTime = 0.5f;    // seconds of no air steering after a wall jump
    float Gravity = 5;        // replaces the air gravity while on a wall and moving down
    float Threshold = 0.05f;  // wall probe length beyond the capsule radius
    float MinAngle = 80;      // surfaces steeper than this are walls and obstacles
    static WallSettings Default() { return {}; }
};

struct ClimbingSettings {
    float EdgeHeight = 0;
    float SwingSpeed = 40;
    float RopeClimbSpeed = 2;
    float RopeJumpStrength = 10;
    float RopeIgnoreTime = 1;
    static ClimbingSettings Default() { return {}; }
};

class IKTransform;

// One joint of an inverse-kinematics chain.
struct IKBone {
    engine::Ref<engine::Transform> Transform;
    float Weight = 0;
    IKTransform* Link = nullptr;  // working node matched by the solver; not owned
};

struct IKChain {
    int32_t Iterations = 2;
    std::vector<IKBone> Bones;
    static IKChain Default() { return {}; }
};

struct IKSettings {
    IKChain LeftArmChain;
    IKChain RightArmChain;
    IKChain UpperBodyChain;
    engine::Ref<engine::Transform> LeftHand;
    engine::Ref<engine::Transform> RightHand;
    engine::Ref<engine::Transform> Head;
    static IKSettings Default() { return {}; }
};
