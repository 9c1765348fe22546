#include "src/ai/ai_controller.h"

#include "src/level/checkpoint.h"
#include "src/motor/motor.h"

void AIController::Start() {
    CheckPointManager* checkpoints = CheckPointManager::Instance;
    if (!checkpoints || checkpoints->checkEnemyStatus(EnemyNumber)) return;
    if (CharacterMotor* motor = GetComponent<CharacterMotor>()) motor->Die();
}

REFLECT_COMPONENT(AIController) { t.Field("EnemyNumber", &AIController::EnemyNumber); }
