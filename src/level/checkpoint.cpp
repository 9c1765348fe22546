#include "src/level/checkpoint.h"

#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/prefs.h"
#include "src/game/ui_controller.h"

using engine::Log;
using engine::Prefs;

CheckPointManager* CheckPointManager::Instance = nullptr;

// --- CheckPoint --------------------------------------------------------------------------------

void CheckPoint::OffAds() {
    if (UIController* ui = UIController::Instance)
        if (engine::GameObject* g = ui->CheckPointAds.get()) g->SetActive(false);
}

// --- CheckPointTrigger -------------------------------------------------------------------------

void CheckPointTrigger::Awake() {
    // The saved checkpoint names the start position play resumes from, which lies past the
    // checkpoints numbered below it: those are spent; the ones ahead stay on and save.
    if (Prefs::GetInt(UIController::kStartCheckpoint, 0) == 1 &&
        CheckPoint < Prefs::GetInt(UIController::kSavedCheckpoint, 0))
        gameObject().SetActive(false);
    if (engine::ParticleSystem* p = PowerUpParticle.get()) p->Stop(true);
}

void CheckPointTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    UIController* ui = UIController::Instance;
    if (ui) ui->SaveGame();
    if (engine::ParticleSystem* p = PowerUpParticle.get()) p->Play(true);
    if (engine::GameObject* g = CheckPointParticle.get()) g->SetActive(false);
    Log::Info("CheckPoint:is", CheckPoint);
    if (CheckPointManager* m = CheckPointManager::Instance) m->saveCheckPoint(CheckPoint);
    if (ui) ui->OnLevelComplete();
}

void CheckPointTrigger::OnTriggerExit(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (UIController* ui = UIController::Instance) ui->ActiveSaveButton(false, CheckPoint);
    // The checkpoint fires once per scene load.
    if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
}

// --- CheckPointManager -------------------------------------------------------------------------

void CheckPointManager::Awake() {
    Instance = this;
    EnemyStatusSource::Current = this;
    Log::Info("current check point is ", Prefs::GetInt(UIController::kSavedCheckpoint, 0));
}

void CheckPointManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    if (EnemyStatusSource::Current == this) EnemyStatusSource::Current = nullptr;
}

int CheckPointManager::savedIndex(size_t size, const char* list) const {
    int saved = Prefs::GetInt(UIController::kSavedCheckpoint, 0);
    if (saved >= 0 && static_cast<size_t>(saved) < size) return saved;
    Log::Warning("CheckPointManager on '", gameObject().name(), "': saved checkpoint ", saved, " is outside ", list,
                 " (", size, " entries); using 0");
    return 0;
}

void CheckPointManager::Start() {
    engine::GameObject* player = Player.get();
    if (!player || checkPoint_Pos.empty()) {
        Log::Error("CheckPointManager on '", gameObject().name(), "' needs Player and checkPoint_Pos");
        return;
    }
    engine::Transform* start = checkPoint_Pos[static_cast<size_t>(savedIndex(checkPoint_Pos.size(), "checkPoint_Pos"))].get();
    if (!start) return;
    player->transform().SetLocalPosition(start->localPosition() - engine::Vector3(10, 0, 0));
}

void CheckPointManager::saveCheckPoint(int i) {
    int n = static_cast<int>(checkPoint_Pos.size());
    int next = n > 0 ? ((i + 1) % n + n) % n : 0;
    Prefs::SetInt(UIController::kSavedCheckpoint, next);
}

bool CheckPointManager::checkEnemyStatus(int enemyNumber) const {
    if (Prefs::GetInt(UIController::kStartCheckpoint, 0) != 1) return true;
    if (checkPointEnemy.empty()) return true;
    return checkPointEnemy[static_cast<size_t>(savedIndex(checkPointEnemy.size(), "checkPointEnemy"))] < enemyNumber;
}

REFLECT_COMPONENT(CheckPoint) { t.Method("OffAds", &CheckPoint::OffAds); }
REFLECT_COMPONENT(CheckPointTrigger) {
    t.Field("CheckPoint", &CheckPointTrigger::CheckPoint);
    t.Field("PowerUpParticle", &CheckPointTrigger::PowerUpParticle);
    t.Field("CheckPointParticle", &CheckPointTrigger::CheckPointParticle);
}
REFLECT_COMPONENT(CheckPointManager) {
    t.Field("checkPointEnemy", &CheckPointManager::checkPointEnemy);
    t.Field("checkPoint_Pos", &CheckPointManager::checkPoint_Pos);
    t.Field("checkPointPositions", &CheckPointManager::checkPointPositions);
    t.Field("Player", &CheckPointManager::Player);
    t.Method("saveCheckPoint", &CheckPointManager::saveCheckPoint);
}
