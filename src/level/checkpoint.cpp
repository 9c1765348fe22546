/*
 * Links the checkpoint volumes, their manager and one saved preference into a loop that spans
 * scene loads. Entering a volume hands its number to the manager, which stores the number that
 * follows. On the next load a resumed volume compares itself with that stored number to switch
 * itself off, while the manager uses it as an index to place the player and to judge enemies. The
 * manager publishes itself in Awake through two static pointers, so it can be found from then
 * until OnDestroy.
 */
#include "src/level/checkpoint.h"

#include <cstdint>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/prefs.h"
#include "src/game/runs.h"
#include "src/game/ui_controller.h"

using engine::Log;
using engine::Prefs;

// Null until a manager wakes and again after it is destroyed, so callers test it before use.
CheckPointManager* CheckPointManager::Instance = nullptr;

// --- CheckPoint --------------------------------------------------------------------------------

void CheckPoint::OffAds() {
    if (UIController* ui = UIController::Instance)
        if (engine::GameObject* g = ui->CheckPointAds.get()) g->SetActive(false);
}

// --- CheckPointTrigger -------------------------------------------------------------------------

void CheckPointTrigger::Awake() {
    // Both ends are allowed: 0 and kMaxCheckpoint pass unchanged.
    if (CheckPoint < 0 || CheckPoint > UIController::kMaxCheckpoint) {
        Log::Warning("CheckPointTrigger on '", gameObject().path(), "': CheckPoint ", CheckPoint, " is outside 0..",
                     UIController::kMaxCheckpoint, "; using 0");
        // The replacement happens before the comparison below, so a corrected volume counts as
        // number 0 and is switched off on a resume from saved checkpoint 1 or later.
        CheckPoint = 0;
    }
    // The saved checkpoint names the start position play resumes from, which lies past the
    // checkpoints numbered below it: those are spent; the ones ahead stay on and save.
    if (Prefs::GetInt(UIController::kStartCheckpoint, 0) == 1 && CheckPoint < UIController::SavedCheckpoint())
        gameObject().SetActive(false);
    if (engine::ParticleSystem* p = PowerUpParticle.get()) p->Stop(true);
}

// The order matters. SaveGame starts while the preference still holds the earlier checkpoint; the
// manager then stores the new one, and only after that do the two panel calls run. Without a
// UIController the checkpoint is still stored, and without a manager the panel calls still run but
// this method stores no number.
void CheckPointTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    Runs::OnCheckpoint(CheckPoint, other.gameObject().transform().position());
    UIController* ui = UIController::Instance;
    if (ui) ui->SaveGame();
    if (engine::ParticleSystem* p = PowerUpParticle.get()) p->Play(true);
    if (engine::GameObject* g = CheckPointParticle.get()) g->SetActive(false);
    Log::Info("CheckPoint:is", CheckPoint);
    if (CheckPointManager* m = CheckPointManager::Instance) m->saveCheckPoint(CheckPoint);
    if (ui) {
        ui->OnLevelComplete();
        ui->OfferCheckpointSave(CheckPoint);
    }
}

// The collider is switched off on leaving rather than on entering, so that the visit that fired
// the checkpoint also gets its exit call and can withdraw the save button. Only a BoxCollider is
// switched off here.
void CheckPointTrigger::OnTriggerExit(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (UIController* ui = UIController::Instance) ui->ActiveSaveButton(false, CheckPoint);
    // The checkpoint fires once per scene load.
    if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
}

// --- CheckPointManager -------------------------------------------------------------------------

void CheckPointManager::Awake() {
    Instance = this;
    // Enemies ask through this pointer and not through Instance, so both must be set together. If
    // two managers wake, the later one answers.
    EnemyStatusSource::Current = this;
    Log::Info("current check point is ", UIController::SavedCheckpoint());
}

void CheckPointManager::OnDestroy() {
    // Each pointer is cleared only while it still names this manager. Otherwise a manager
    // destroyed after its successor woke would wipe out the successor's registration.
    if (Instance == this) Instance = nullptr;
    if (EnemyStatusSource::Current == this) EnemyStatusSource::Current = nullptr;
}

// Callers must rule out an empty list first: with size 0 the result is still 0, which is no valid
// index there.
int CheckPointManager::savedIndex(size_t size, const char* list) const {
    int saved = UIController::SavedCheckpoint();
    // The cast turns a negative number into a huge one, so this single comparison rejects both
    // ends: -1 fails just as 4 does for a list of 4.
    if (static_cast<size_t>(saved) < size) return saved;
    Log::Warning("CheckPointManager on '", gameObject().name(), "': saved checkpoint ", saved, " is outside ", list,
                 " (", size, " entries); using 0");
    return 0;
}

// Changes nothing and only collects, so it can run outside play too. The pointers in triggers must
// not be null, as each is dereferenced.
std::vector<CheckPointProblem> CheckPointManager::Problems(std::span<CheckPointTrigger* const> triggers) const {
    std::vector<CheckPointProblem> out;
    // The method is const but a problem carries a non-const object pointer, hence the cast; the
    // object is not modified here.
    engine::GameObject* self = const_cast<engine::GameObject*>(&gameObject());
    auto add = [&](engine::GameObject* object, std::string text) { out.push_back({object, std::move(text)}); };
    const size_t positions = checkPoint_Pos.size();
    const std::string n = std::to_string(positions);
    if (!Player.get())
        add(self, "Player is not set, so play starts wherever the player stands; set it to the player's object");
    // A shorter enemy list makes savedIndex fall back to entry 0. With {4, 9, 13}, four positions
    // and saved checkpoint 3, the limit becomes 4, so enemies from 5 up would be alive again.
    if (checkPointEnemy.size() != positions)
        add(self, "checkPointEnemy has " + std::to_string(checkPointEnemy.size()) + " entries and checkPoint_Pos " + n +
                      "; give one enemy number per start position");
    for (size_t i = 0; i < positions; ++i)
        if (!checkPoint_Pos[i].get())
            add(self, "checkPoint_Pos[" + std::to_string(i) +
                          "] is empty, so play from that checkpoint starts wherever the player stands; set it to "
                          "the checkpoint's start marker");
    if (triggers.size() > positions)
        add(self, std::to_string(triggers.size()) + " checkpoints need " + std::to_string(triggers.size()) +
                      " start positions, checkPoint_Pos has " + n + "; add a start position per checkpoint");
    for (size_t i = 0; i < triggers.size(); ++i) {
        const CheckPointTrigger* t = triggers[i];
        engine::GameObject* g = const_cast<engine::GameObject*>(&t->gameObject());
        const int k = t->CheckPoint;
        // The sign is tested first, so the cast only sees numbers from 0 up. With no start
        // positions every number is reported.
        if (k < 0 || static_cast<size_t>(k) >= positions) {
            add(g, "CheckPoint " + std::to_string(k) + " is past the " + n +
                       " start positions, so reaching it saves a wrong checkpoint; number the checkpoints " +
                       (positions > 1 ? "0 to " + std::to_string(positions - 1) : std::string("from 0")) +
                       " in the order they are reached");
        }
        // Looking only at earlier volumes reports a clashing pair once, on the later volume. If
        // three share a number, the second and third each name the first.
        for (size_t j = 0; j < i; ++j)
            if (triggers[j]->CheckPoint == k) {
                add(g, "CheckPoint " + std::to_string(k) + " is also used by '" + triggers[j]->gameObject().path() +
                           "'; give every checkpoint its own number");
                break;
            }
    }
    return out;
}

void CheckPointManager::Start() {
    std::vector<CheckPointTrigger*> triggers;
    scene().FindObjectsOfType(triggers, true);
    const std::vector<CheckPointProblem> problems = Problems(triggers);
    for (const CheckPointProblem& p : problems)
        Log::Error("CheckPointManager on '", gameObject().name(), "': ", p.object ? p.object->path() : std::string(),
                   ": ", p.text);
    engine::GameObject* player = Player.get();
    if (!player || checkPoint_Pos.empty()) {
        // A missing player is always among the problems, and so is an empty position list if there
        // are enemy numbers or volumes. The message below is therefore left for a level with a
        // player but no positions, enemy numbers or volumes.
        if (!problems.empty()) return;
        Log::Error("CheckPointManager on '", gameObject().name(), "' needs Player and checkPoint_Pos");
        return;
    }
    const int index = savedIndex(checkPoint_Pos.size(), "checkPoint_Pos");
    engine::Transform* start = checkPoint_Pos[static_cast<size_t>(index)].get();
    if (!start) return;  // reported above
    // The marker's local position is used as the player's local position, so both need parents
    // with the same frame. A marker at x = 50 puts the player at x = 40.
    player->transform().SetLocalPosition(start->localPosition() - engine::Vector3(10, 0, 0));
    // Reached only once the player has been placed; the early returns above skip it.
    Runs::OnPlayStart(*player, index);
}

void CheckPointManager::saveCheckPoint(int i) {
    // In 64 bits: a checkpoint numbered at the int maximum has a successor too.
    const int64_t n = static_cast<int64_t>(checkPoint_Pos.size());
    // Adding n before the second remainder keeps negative input in range. With n = 4, 1 gives 2, 3
    // wraps to 0, and -2 gives -1, then 3. With no positions the result is 0, which avoids a
    // division by zero.
    const int64_t next = n > 0 ? ((int64_t{i} + 1) % n + n) % n : 0;
    Prefs::SetInt(UIController::kSavedCheckpoint, static_cast<int>(next));
}

bool CheckPointManager::checkEnemyStatus(int enemyNumber) const {
    if (Prefs::GetInt(UIController::kStartCheckpoint, 0) != 1) return true;
    // Must come before the indexing below, because savedIndex returns 0 even for an empty list.
    if (checkPointEnemy.empty()) return true;
    // With {4, 9, 13} and saved checkpoint 1 the limit is 9: enemy 9 gets false and enemy 10 gets
    // true.
    return checkPointEnemy[static_cast<size_t>(savedIndex(checkPointEnemy.size(), "checkPointEnemy"))] < enemyNumber;
}

REFLECT_COMPONENT(CheckPoint) { t.Doc("Holds the game flow's OffAds binding, which hides the checkpoint advertisement panel."); t.Method("OffAds", &CheckPoint::OffAds); }
REFLECT_COMPONENT(CheckPointTrigger) {
    t.Doc("A numbered checkpoint volume: when the player enters it saves progress (with its events and interstitial) and shows the level-complete panel; fires once per load.");
    t.Field("CheckPoint", &CheckPointTrigger::CheckPoint, "its number: 0 for the first reached, then 1, 2, ... each used once and below the manager's number of start positions; reaching k saves k + 1 (the last wraps to 0)");
    t.Field("PowerUpParticle", &CheckPointTrigger::PowerUpParticle, "particles played when reached (optional)");
    t.Field("CheckPointParticle", &CheckPointTrigger::CheckPointParticle, "an object switched off when reached (optional)");
}
REFLECT_COMPONENT(CheckPointManager) {
    t.Doc("Places the player at the saved checkpoint's start marker when play starts (10 units before it, toward -x) and tells enemies already passed to die on a resume; one per level.");
    t.Field("checkPointEnemy", &CheckPointManager::checkPointEnemy, "per start position, the highest enemy number already passed there (enemies numbered up to it die on a resume); one entry per start position");
    t.Field("checkPoint_Pos", &CheckPointManager::checkPoint_Pos, "the start markers, one per checkpoint, in checkpoint order; the player is placed 10 units before (toward -x of) the saved one");
    t.Field("checkPointPositions", &CheckPointManager::checkPointPositions, "kept with the level data; not used");
    t.Field("Player", &CheckPointManager::Player, "the player's object, placed at the start (required)");
    t.Method("saveCheckPoint", &CheckPointManager::saveCheckPoint);
}
