// CharacterMotor: inverse kinematics of the hands, head and hips on ledges and ropes. Not
// built yet; it comes with ledge and rope hanging.
#include "src/motor/motor.h"

void CharacterMotor::updateIK(float /*dt*/) {}
