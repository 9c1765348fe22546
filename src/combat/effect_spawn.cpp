#include "src/combat/effect_spawn.h"

#include <random>

#include "engine/core/scene.h"

namespace effects {

namespace {
std::minstd_rand& Generator() {
    static std::minstd_rand g;
    return g;
}
}  // namespace

engine::GameObject* Spawn(const engine::Ref<engine::GameObject>& effect, const engine::Vector3& position,
                          float lifetime) {
    const engine::GameObject* original = effect.get();
    if (!original) return nullptr;
    engine::Scene& scene = original->scene();
    engine::GameObject* copy = scene.Instantiate(*original);
    if (!copy) return nullptr;
    copy->transform().SetParent(nullptr);
    copy->transform().SetPosition(position);
    copy->SetActive(true);
    if (lifetime >= 0) scene.Destroy(copy, lifetime);
    return copy;
}

int RandomIndex(int count) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    return pick(Generator());
}

void ResetRandom() { Generator().seed(std::minstd_rand::default_seed); }

}  // namespace effects
