#pragma once
// EnemyDisplayManager: keeps a copy of a health-bar template over every character the camera
// sees (the player excepted): a bar is made the first step its character is in sight, placed
// above the character's head every step, and destroyed the step the character leaves sight,
// dies or goes away.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"

// One bar shown now and the character it belongs to.
struct EnemyBar {
    engine::Ref<engine::GameObject> Character;
    engine::Ref<engine::GameObject> Bar;
};

class EnemyDisplayManager : public engine::Component {
public:
    engine::Ref<engine::RectTransform> HealthPrototype;  // its object carries a HealthBar
    engine::Ref<engine::GameObject> Player;              // gets no bar
    engine::Vector2 Offset{0, 0.2f};  // from the top of the character, in screen heights

    void LateUpdate() override;

private:
    REFLECTED_FRIEND;
    EnemyBar* find(const engine::GameObject& character);
    // A copy of the template under this object, showing `character`; null when the scene
    // cannot take another copy.
    engine::GameObject* spawn(engine::GameObject& character);

    std::vector<EnemyBar> _bars;
    std::vector<engine::Ref<engine::GameObject>> _keep;
};
