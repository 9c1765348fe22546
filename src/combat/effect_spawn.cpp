#include "src/combat/effect_spawn.h"

#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace effects {

namespace {

bool g_preparing = false;

std::minstd_rand& Generator() {
    static std::minstd_rand g;
    return g;
}

struct IdHash {
    size_t operator()(engine::ObjectId id) const {
        return std::hash<uint64_t>()((static_cast<uint64_t>(id.generation) << 32) | id.index);
    }
};

// The scene's effect copies: those playing, each with the game time it ends at, and those
// switched off, per template, waiting to be played again.
class EffectPool : public engine::SceneModule {
    struct Pool;

public:
    explicit EffectPool(engine::Scene& scene) : SceneModule(scene) { _live.reserve(256); }

    engine::GameObject* Take(const engine::GameObject& original) {
        Pool& pool = Prepare(original);
        while (!pool.free.empty()) {
            engine::GameObject* copy = pool.free.back().get();
            pool.free.pop_back();
            if (copy && !copy->destroyed()) return copy;
            --pool.copies;  // destroyed elsewhere: forgotten
        }
        // Every copy plays: the one that ends first starts again here.
        return stealOldest(original.id());
    }

    // A template's copies are all made at once (when its user starts, or on its first use),
    // so that later effects only reuse.
    Pool& Prepare(const engine::GameObject& original) {
        Pool& pool = _pools[original.id()];
        if (pool.copies == 0) {
            pool.free.reserve(kMaxCopies);
            for (int i = 0; i < kMaxCopies; ++i) {
                engine::GameObject* copy = scene().Instantiate(original);
                if (!copy) break;
                copy->transform().SetParent(nullptr);
                // Woken once, silently, so its components set themselves up now.
                g_preparing = true;
                copy->SetActive(true);
                copy->SetActive(false);
                g_preparing = false;
                pool.free.emplace_back(copy);
                ++pool.copies;
            }
        }
        return pool;
    }

    void Play(engine::GameObject& copy, const engine::GameObject& original, float lifetime) {
        const double until =
            lifetime >= 0 ? engine::Time::timeAsDouble() + lifetime : std::numeric_limits<double>::infinity();
        _live.push_back({engine::Ref<engine::GameObject>(&copy), original.id(), until});
    }

    bool Preparing() { return g_preparing; }

void Release(engine::GameObject& copy, float delay) {
        for (Live& l : _live)
            if (l.copy.get() == &copy) l.until = engine::Time::timeAsDouble() + delay;
    }

    // After the frame's late steps: copies whose time is up are switched off and kept.
    void OnPostLateUpdate() override {
        const double now = engine::Time::timeAsDouble();
        for (size_t i = 0; i < _live.size();) {
            Live& l = _live[i];
            engine::GameObject* copy = l.copy.get();
            if (copy && l.until > now) {
                ++i;
                continue;
            }
            Pool& pool = _pools[l.original];
            if (copy && !copy->destroyed()) {
                copy->SetActive(false);
                pool.free.push_back(l.copy);
            } else {
                --pool.copies;
            }
            l = _live.back();
            _live.pop_back();
        }
    }

    void OnSceneCleared() override {
        _live.clear();
        _pools.clear();
    }

private:
    // Copies one template has: a character stepping for seconds on end keeps reusing the same
    // few instead of making more.
    static constexpr int kMaxCopies = 4;

    struct Pool {
        std::vector<engine::Ref<engine::GameObject>> free;
        int copies = 0;  // free and playing
    };

    // The playing copy of `original` that ends first, switched off and taken from the playing
    // list; null when none plays (all were destroyed elsewhere).
    engine::GameObject* stealOldest(engine::ObjectId original) {
        size_t best = _live.size();
        for (size_t i = 0; i < _live.size(); ++i)
            if (_live[i].original == original && _live[i].copy.get() &&
                (best == _live.size() || _live[i].until < _live[best].until))
                best = i;
        if (best == _live.size()) return nullptr;
        engine::GameObject* copy = _live[best].copy.get();
        _live[best] = _live.back();
        _live.pop_back();
        copy->SetActive(false);  // switched on again by Spawn, which restarts its effects
        return copy;
    }

    struct Live {
        engine::Ref<engine::GameObject> copy;
        engine::ObjectId original;
        double until;
    };
    std::vector<Live> _live;
    std::unordered_map<engine::ObjectId, Pool, IdHash> _pools;
};

}  // namespace

engine::GameObject* Spawn(const engine::Ref<engine::GameObject>& effect, const engine::Vector3& position,
                          float lifetime) {
    const engine::GameObject* original = effect.get();
    if (!original) return nullptr;
    EffectPool& pool = original->scene().GetModule<EffectPool>();
    engine::GameObject* copy = pool.Take(*original);
    if (!copy) return nullptr;
    copy->transform().SetPosition(position);
    copy->SetActive(true);
    pool.Play(*copy, *original, lifetime);
    return copy;
}

bool Preparing() { return g_preparing; }

void Prepare(const engine::Ref<engine::GameObject>& effect) {
    if (const engine::GameObject* original = effect.get()) original->scene().GetModule<EffectPool>().Prepare(*original);
}

void Release(engine::GameObject& copy, float delay) { copy.scene().GetModule<EffectPool>().Release(copy, delay); }

int RandomIndex(int count) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    return pick(Generator());
}

void ResetRandom() { Generator().seed(std::minstd_rand::default_seed); }

}  // namespace effects
