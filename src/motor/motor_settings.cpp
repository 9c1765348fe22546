// Reflection of the motor's tuning records and of the IK working objects.
#include "src/motor/ik.h"
#include "src/motor/motor_settings.h"

// These strings are the names by which scene files set the values, so a rename here has to be
// carried into every file that uses the old name.
REFLECT_RECORD(WalkSettings) {
    t.Field("Speed", &WalkSettings::Speed, "units per second along the path at full input");
    t.Field("Acceleration", &WalkSettings::Acceleration, "approach rate toward that speed with input, per second");
    t.Field("Decceleration", &WalkSettings::Decceleration, "approach rate toward standing without input, per second");
    // Each step turns the body by TurnSpeed × step time × the speed-up factor, clamped to 1, of
    // the yaw still missing. At 7, a 0.02 s step and a factor of 1 that is 14%, so a 90° turn
    // starts with 12.6° and slows as it closes.
    t.Field("TurnSpeed", &WalkSettings::TurnSpeed, "approach rate of the body's yaw toward the walk direction, per second");
    // The ray starts inside the capsule, above the character's position, so its full length is the
    // radius plus this value: radius 0.3 and threshold 0.1 reach 0.4.
    t.Field("ObstacleThreshold", &WalkSettings::ObstacleThreshold, "obstacle probe length beyond the capsule radius, units");
    t.Field("PushThreshold", &WalkSettings::PushThreshold, "pushable-crate probe length beyond the capsule radius, units");
}

REFLECT_RECORD(DashSettings) {
    // Progress is a fraction of the dash: 15 with a 0.02 s step over 3 units advances 0.1, so such
    // a dash takes ten steps.
    t.Field("Speed", &DashSettings::Speed, "dash progress rate (units per second over the dash distance)");
    t.Field("Push", &DashSettings::Push, "force on bodies passed: x forward, y up");
    t.Field("NoGravityTime", &DashSettings::NoGravityTime, "airborne seconds without gravity after a dash");
}

REFLECT_RECORD(SlopeSettings) {
    // The default ranges overlap: a 30° surface is steeper than MinSlopeAngle (25) yet less steep
    // than MaxWalkAngle (35), so by angle alone it is both a slide slope and walkable. Look at all
    // three values when changing one.
    t.Field("MinSlopeAngle", &SlopeSettings::MinSlopeAngle, "degrees: steeper than this (and below MaxSlopeAngle) is a slide slope");
    t.Field("MaxSlopeAngle", &SlopeSettings::MaxSlopeAngle, "degrees: the steepest slide slope");
    t.Field("MaxWalkAngle", &SlopeSettings::MaxWalkAngle, "degrees: less steep than this is walkable");
}

REFLECT_RECORD(AirSettings) {
    t.Field("Speed", &AirSettings::Speed, "units per second of air steering at full input");
    t.Field("Acceleration", &AirSettings::Acceleration, "approach rate toward that speed in the air, per second");
    t.Field("Decceleration", &AirSettings::Decceleration, "approach rate toward no sideways speed without input, per second");
    t.Field("GroundJumpStrength", &AirSettings::GroundJumpStrength, "upward speed of a jump from the ground, units per second (10 with Gravity 20: 2.5 high)");
    t.Field("AirJumpStrength", &AirSettings::AirJumpStrength, "upward speed of the second jump");
    // Gravity sets the duration of a jump as well as its height: the time back to the starting
    // level is 2 × strength ÷ Gravity, 1 second for 10 and 20.
    t.Field("Gravity", &AirSettings::Gravity, "downward acceleration, units per second squared");
    t.Field("GroundThreshold", &AirSettings::GroundThreshold, "reach of the ground probe below the feet, units");
}

REFLECT_RECORD(WallSettings) {
    t.Field("JumpStrength", &WallSettings::JumpStrength, "speed away from the wall given by a wall jump, units per second");
    // A newly met wall can end the push only once the timer is below JumpTime − 0.1, so a value of
    // 0.1 or less leaves no moment at which a wall ends it early.
    t.Field("JumpTime", &WallSettings::JumpTime, "seconds without air steering after a wall jump");
    t.Field("Gravity", &WallSettings::Gravity, "replaces Air.Gravity while sliding down a wall");
    t.Field("Threshold", &WallSettings::Threshold, "wall probe length beyond the capsule radius, units");
    // Compared strictly with the angle between surface normal and world up: a floor is 0, a
    // vertical wall 90, a ceiling 180, so overhangs count as walls too.
    t.Field("MinAngle", &WallSettings::MinAngle, "degrees: surfaces steeper than this are walls and obstacles");
}

REFLECT_RECORD(ClimbingSettings) {
    t.Field("EdgeHeight", &ClimbingSettings::EdgeHeight, "units from a ledge's top to the top of the hanging character (negative: the head hangs below the top)");
    t.Field("SwingSpeed", &ClimbingSettings::SwingSpeed, "push of left and right on a rope");
    t.Field("RopeClimbSpeed", &ClimbingSettings::RopeClimbSpeed, "units per second up and down a rope");
    t.Field("RopeJumpStrength", &ClimbingSettings::RopeJumpStrength, "upward speed of a jump off a rope");
    t.Field("RopeIgnoreTime", &ClimbingSettings::RopeIgnoreTime, "seconds before the same rope can be grabbed again");
}

REFLECT_RECORD(IKBone) {
    t.Field("Transform", &IKBone::Transform, "the bone");
    t.Field("Weight", &IKBone::Weight, "how much this bone turns toward the goal, 0 to 1");
    // Link points at a node the bone does not own, so copying a bone copies the pointer and both
    // copies share that node.
    t.State("Link", &IKBone::Link);
}

REFLECT_RECORD(IKChain) {
    t.Field("Iterations", &IKChain::Iterations, "solver passes per frame");
    t.Field("Bones", &IKChain::Bones, "the chain's bones, from the root out");
}

REFLECT_RECORD(IKSettings) {
    t.Field("LeftArmChain", &IKSettings::LeftArmChain, "bones of the left arm");
    t.Field("RightArmChain", &IKSettings::RightArmChain, "bones of the right arm");
    t.Field("UpperBodyChain", &IKSettings::UpperBodyChain, "spine, chest and neck");
    t.Field("LeftHand", &IKSettings::LeftHand, "the left hand bone");
    t.Field("RightHand", &IKSettings::RightHand, "the right hand bone");
    t.Field("Head", &IKSettings::Head, "the head bone");
}

REFLECT_RECORD(IK) {
    t.Field("Target", &IK::Target, "the goal the chain reaches for");
    t.Field("Bones", &IK::Bones, "the chain's bones");
    t.State("_updateTime", &IK::_updateTime);
    t.State("_reportedTooLong", &IK::_reportedTooLong);
}
