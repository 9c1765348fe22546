/*
 * Each LateUpdate makes two passes. The first walks the character list, records in _keep those
 * that are to be shown, and gives each one a bar placed at its screen point. The second destroys
 * and erases the entries whose character was not recorded. _bars lasts from step to step, while
 * _keep is rebuilt each time and is the only link between the passes. Without a template the first
 * pass is skipped, so _keep stays empty and the bars all go.
 */
#include "src/hud/enemy_display_manager.h"

#include <algorithm>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "src/hud/health_bar.h"
#include "src/motor/characters.h"

EnemyBar* EnemyDisplayManager::find(const engine::GameObject& character) {
    for (EnemyBar& b : _bars)
        if (b.Character.get() == &character) return &b;
    return nullptr;
}

// A copy without a HealthBar is still returned and kept as the character's bar, so the error is
// logged once per copy and not at every step.
engine::GameObject* EnemyDisplayManager::spawn(engine::GameObject& character) {
    engine::GameObject* copy = scene().Instantiate(HealthPrototype.get()->gameObject(), &transform(), false);
    if (!copy) return nullptr;
    if (HealthBar* bar = copy->GetComponent<HealthBar>())
        bar->Target = &character;
    else
        engine::Log::Error("EnemyDisplayManager on '", gameObject().path(),
                           "': the health bar template has no HealthBar");
    return copy;
}

void EnemyDisplayManager::LateUpdate() {
    _keep.clear();
    if (HealthPrototype.get()) {
        const float width = static_cast<float>(engine::Screen::width());
        const float height = static_cast<float>(engine::Screen::height());
        for (const Character& c : Characters::All()) {
            engine::GameObject* object = c.Object.get();
            if (!object || object == Player.get()) continue;
            const engine::Vector3 v = c.ViewportPoint(1.0f);
            if (!c.IsInSight(0.5f, -0.01f)) continue;
            // Recorded before the bar is made, so that a failed copy leaves the entry in place and
            // the next step tries again.
            _keep.push_back(object);
            EnemyBar* entry = find(*object);
            if (!entry) {
                // The push may move the elements, so the pointer is taken from the vector
                // afterwards.
                _bars.push_back({object, {}});
                entry = &_bars.back();
            }
            // A bar destroyed by someone else is made again.
            if (!entry->Bar.get()) entry->Bar = spawn(*object);
            if (!entry->Bar.get()) continue;
            engine::GameObject& bar = *entry->Bar.get();
            bar.SetActive(true);
            // Viewport fractions become pixels. Both parts of Offset are scaled by the height: on
            // a screen 1080 pixels high, 0.2 raises the bar by 216 pixels at any width.
            if (auto* rect = bar.GetComponent<engine::RectTransform>())
                rect->SetPosition({v.x * width + Offset.x * height, v.y * height + Offset.y * height});
        }
    }
    // Bars of characters not seen in this step go (their characters may be gone too).
    const auto kept = [this](const EnemyBar& b) {
        const engine::GameObject* character = b.Character.get();
        return character && std::any_of(_keep.begin(), _keep.end(),
                                        [character](const auto& k) { return k.get() == character; });
    };
    for (auto it = _bars.begin(); it != _bars.end();) {
        if (kept(*it)) {
            ++it;
            continue;
        }
        // The bar object goes first, because the erased entry holds the reference to it.
        if (engine::GameObject* b = it->Bar.get()) scene().Destroy(b);
        it = _bars.erase(it);
    }
}

REFLECT_RECORD(EnemyBar) {
    t.Field("Character", &EnemyBar::Character, "the character shown");
    t.Field("Bar", &EnemyBar::Bar, "its bar");
}

REFLECT_COMPONENT(EnemyDisplayManager) {
    t.Doc("Keeps a copy of a health-bar template over every character the camera sees, the player excepted.");
    t.Field("HealthPrototype", &EnemyDisplayManager::HealthPrototype, "the bar template; its object carries a HealthBar");
    t.Field("Player", &EnemyDisplayManager::Player, "the character that gets no bar");
    t.Field("Offset", &EnemyDisplayManager::Offset, "from the top of the character, screen heights");
    t.State("_bars", &EnemyDisplayManager::_bars);
    t.State("_keep", &EnemyDisplayManager::_keep);
}
