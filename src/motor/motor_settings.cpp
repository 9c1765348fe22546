// Reflection of the motor's tuning records and of the IK working objects.
#include "src/motor/ik.h"
#include "src/motor/motor_settings.h"

// Speed and the two acceleration values apply while grounded; applyMovement swaps in the
// AirSettings ones otherwise. The speed is further scaled by _speedUp.
REFLECT_RECORD(WalkSettings) {
    t.Field("Speed", &WalkSettings::Speed);
    t.Field("Acceleration", &WalkSettings::Acceleration);
    t.Field("Decceleration", &WalkSettings::Decceleration);
    t.Field("TurnSpeed", &WalkSettings::TurnSpeed);
    t.Field("ObstacleThreshold", &WalkSettings::ObstacleThreshold);
    t.Field("PushThreshold", &WalkSettings::PushThreshold);
}

// Push.x acts along the dash direction and Push.y straight up.
REFLECT_RECORD(DashSettings) {
    t.Field("Speed", &DashSettings::Speed);
    t.Field("Push", &DashSettings::Push);
    t.Field("NoGravityTime", &DashSettings::NoGravityTime);
}

// Angles are in degrees from level ground. Both slide limits are exclusive, and MaxWalkAngle is
// tested separately, so one surface can be walkable and slide-steep at once.
REFLECT_RECORD(SlopeSettings) {
    t.Field("MinSlopeAngle", &SlopeSettings::MinSlopeAngle);
    t.Field("MaxSlopeAngle", &SlopeSettings::MaxSlopeAngle);
    t.Field("MaxWalkAngle", &SlopeSettings::MaxWalkAngle);
}

// Gravity also acts on the ground, where applyGravity may multiply it. GroundThreshold is measured
// below the character's position; the probe adds the 0.1 by which it starts higher.
REFLECT_RECORD(AirSettings) {
    t.Field("Speed", &AirSettings::Speed);
    t.Field("Acceleration", &AirSettings::Acceleration);
    t.Field("Decceleration", &AirSettings::Decceleration);
    t.Field("GroundJumpStrength", &AirSettings::GroundJumpStrength);
    t.Field("AirJumpStrength", &AirSettings::AirJumpStrength);
    t.Field("Gravity", &AirSettings::Gravity);
    t.Field("GroundThreshold", &AirSettings::GroundThreshold);
}

// Gravity here replaces the air value only while the body moves down a wall. JumpTime is how long
// air steering stays off after a wall jump.
REFLECT_RECORD(WallSettings) {
    t.Field("JumpStrength", &WallSettings::JumpStrength);
    t.Field("JumpTime", &WallSettings::JumpTime);
    t.Field("Gravity", &WallSettings::Gravity);
    t.Field("Threshold", &WallSettings::Threshold);
    t.Field("MinAngle", &WallSettings::MinAngle);
}

// RopeClimbSpeed scales the animation's vertical root motion, and RopeJumpStrength is an upper
// limit, not an added speed.
REFLECT_RECORD(ClimbingSettings) {
    t.Field("EdgeHeight", &ClimbingSettings::EdgeHeight);
    t.Field("SwingSpeed", &ClimbingSettings::SwingSpeed);
    t.Field("RopeClimbSpeed", &ClimbingSettings::RopeClimbSpeed);
    t.Field("RopeJumpStrength", &ClimbingSettings::RopeJumpStrength);
    t.Field("RopeIgnoreTime", &ClimbingSettings::RopeIgnoreTime);
}

REFLECT_RECORD(IKBone) {
    t.Field("Transform", &IKBone::Transform);
    t.Field("Weight", &IKBone::Weight);
    t.State("Link", &IKBone::Link);
}

REFLECT_RECORD(IKChain) {
    t.Field("Iterations", &IKChain::Iterations);
    t.Field("Bones", &IKChain::Bones);
}

// The hands and head may be null; updateIK then skips their reach.
REFLECT_RECORD(IKSettings) {
    t.Field("LeftArmChain", &IKSettings::LeftArmChain);
    t.Field("RightArmChain", &IKSettings::RightArmChain);
    t.Field("UpperBodyChain", &IKSettings::UpperBodyChain);
    t.Field("LeftHand", &IKSettings::LeftHand);
    t.Field("RightHand", &IKSettings::RightHand);
    t.Field("Head", &IKSettings::Head);
}

// The motor assigns Target and Bones before each UpdateMove, replacing earlier values.
REFLECT_RECORD(IK) {
    t.Field("Target", &IK::Target);
    t.Field("Bones", &IK::Bones);
    t.State("_updateTime", &IK::_updateTime);
    t.State("_reportedTooLong", &IK::_reportedTooLong);
}
