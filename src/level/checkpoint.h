#pragma once
// Numbered checkpoints. A CheckPointTrigger volume numbered k, when the player enters it, runs
// the game flow's save (with its events and interstitial), plays its effect, stores k + 1
// (modulo the number of start positions) as the saved checkpoint and shows the level-complete
// panel. The CheckPointManager places the player at the saved checkpoint's start position when
// play starts, and tells enemies already passed (by number) to die at once on a resume.
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/particle_system.h"
#include "src/ai/ai_controller.h"

class CheckPoint : public engine::Component {
public:
    // Hides the game flow's checkpoint advertisement panel.
    void OffAds();

private:
    REFLECTED_FRIEND;
};

class CheckPointTrigger : public engine::Component {
public:
    int CheckPoint = 0;
    engine::Ref<engine::ParticleSystem> PowerUpParticle;
    engine::Ref<engine::GameObject> CheckPointParticle;

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
};

class CheckPointTrigger;

// Something about the checkpoints that would silently lose or reset the player's progress:
// the object it is on (the manager or one checkpoint volume) and what is wrong and what to do.
struct CheckPointProblem {
    engine::GameObject* object = nullptr;
    std::string text;
};

// It answers the enemies' question before their first frame as their EnemyStatusSource.
class CheckPointManager : public engine::Component, public EnemyStatusSource {
public:
    std::vector<int> checkPointEnemy{4, 9, 13};
    std::vector<engine::Ref<engine::Transform>> checkPoint_Pos;
    std::vector<float> checkPointPositions{-3974, -3675, -4433, -4895};
    engine::Ref<engine::GameObject> Player;
    static CheckPointManager* Instance;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void saveCheckPoint(int i);
    // Whether the enemy numbered `enemyNumber` stays alive when play starts: always on a new
    // start; on a resume only past the highest number already passed at the saved checkpoint.
    bool checkEnemyStatus(int enemyNumber) const override;
    // What does not fit among the lists, the player and the level's checkpoint volumes
    // (`triggers`): lists of different lengths, fewer start positions than the checkpoints
    // need, a number past the lists or used twice, an empty start position, no player. The
    // level check reports these; Start logs each once.
    std::vector<CheckPointProblem> Problems(std::span<CheckPointTrigger* const> triggers) const;

    static void ResetStatics() {
        if (EnemyStatusSource::Current == Instance) EnemyStatusSource::Current = nullptr;
        Instance = nullptr;
    }

private:
    REFLECTED_FRIEND;
    // The saved checkpoint as an index into a list of `size` entries: one outside it is taken
    // as 0 (the level start), with a warning.
    int savedIndex(size_t size, const char* list) const;
};
