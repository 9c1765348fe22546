#pragma once
// Fighting characters on the motor's scenario fixture: a recorder of the combat messages, and
// characters carrying the real sword prefab under their hand bone.
#include <string>
#include <vector>

#include "src/combat/attack.h"
#include "src/combat/weapon.h"
#include "tests/motor/motor_fixture.h"

namespace combat_test {

using motor_test::GameObject;
using motor_test::json;
using motor_test::Vector3;
using engine::test::Field;

// Records the combat messages its object receives, in order, into one shared journal.
class CombatLog : public engine::Component {
public:
    static inline std::vector<std::string> journal;
    std::vector<Hit> hits, hitTargets;
    std::vector<Attack> attacks;
    int initiates = 0, finishes = 0;

    void OnHit(const Hit& h) { hits.push_back(h), note("OnHit"); }
    void OnHitTarget(const Hit& h) { hitTargets.push_back(h), note("OnHitTarget"); }
    void OnAttack(const Attack& a) { attacks.push_back(a), note("OnAttack"); }
    void OnInitiateAttack() { ++initiates, note("OnInitiateAttack"); }
    void OnFinishAttack() { ++finishes, note("OnFinishAttack"); }

private:
    void note(const char* what) { journal.push_back(gameObject().name() + ":" + what); }
};

class CombatWorld : public motor_test::MotorWorld {
protected:
    void SetUp() override {
        MotorWorld::SetUp();
        CombatLog::journal.clear();
    }
    // A character carrying the sword prefab (its id is `id` + "Sword"); `weapon` is merged
    // over the prefab's Weapon component.
    json& Fighter(const std::string& id, const Vector3& position, json motor = json::object(),
                  const json& weapon = json::object()) {
        motor["Weapon"] = {{"ref", id + "Sword"}, {"component", "Weapon"}};
        json& hero = Hero(id, position, motor);
        json sword = {{"prefab", "prefabs/sword.json"}, {"id", id + "Sword"}};
        if (!weapon.empty()) {
            json w = {{"type", "Weapon"}};
            w.update(weapon);
            sword["components"] = json::array({w});
        }
        hero["children"] = json::array({sword});
        return hero;
    }
    ::Weapon& WeaponOf(const std::string& id) { return *Motor(id).Weapon.get(); }
    CombatLog& Record(GameObject& g) { return g.AddComponent<CombatLog>(); }
    engine::Animator& AnimatorOf(const std::string& id) { return *Object(id).GetComponent<engine::Animator>(); }
    // Whether `state` is the current or the next state of `layer`.
    bool Shows(const std::string& id, int layer, std::string_view state) {
        engine::Animator& a = AnimatorOf(id);
        return a.GetCurrentAnimatorStateInfo(layer).IsName(state) || a.GetNextAnimatorStateInfo(layer).IsName(state);
    }
};

}  // namespace combat_test
