/*
 * Each LateUpdate reads the fraction and the name from the target, writes them to the fill and the
 * text, and then decides whether the parts are shown. Without a target, Value keeps its last
 * number and is still drawn.
 */
#include "src/hud/health_bar.h"

#include "src/companions/character_health.h"
#include "src/companions/character_side.h"

using engine::math::Positive;

namespace {
// Accepts null, so a bar may leave parts unset.
void Show(engine::Component* part, bool on) {
    if (part) part->gameObject().SetActive(on);
}
}  // namespace

void HealthBar::LateUpdate() {
    const engine::GameObject* target = Target.get();
    if (target) {
        // A target without CharacterHealth leaves Value as it was. The Positive test avoids
        // dividing by a zero maximum; 30 of 120 gives 0.25.
        if (const auto* health = target->GetComponent<CharacterHealth>())
            Value = Positive(health->MaxHealth) ? health->Health / health->MaxHealth : 0.0f;
        if (engine::Text* name = Name.get()) {
            const auto* characterName = target->GetComponent<CharacterName>();
            const std::string& shown = characterName ? characterName->Name : target->name();
            if (name->text != shown) name->text = shown;
        }
    }
    if (engine::RectTransform* fill = FillRect.get()) fill->anchorMax = engine::Vector2(Value, 1);

    // Either flag can hide the parts on its own. With the defaults a Value of 0 hides them and a
    // missing target does not.
    const bool visible = !(HideWhenDead && !Positive(Value)) && (!HideWhenNone || target);
    Show(FillRect.get(), visible);
    Show(BackgroundRect.get(), visible);
    Show(Name.get(), visible);
}

REFLECT_COMPONENT(HealthBar) {
    t.Doc("Shows one character's health as a filled bar with its name; put it on an object above its parts, which it switches on and off.");
    t.Field("Target", &HealthBar::Target, "the character shown");
    t.Field("Value", &HealthBar::Value, "fraction shown, 0 to 1");
    t.Field("HideWhenDead", &HealthBar::HideWhenDead, "switch the parts off at 0 health");
    t.Field("HideWhenNone", &HealthBar::HideWhenNone, "switch the parts off without a character");
    t.Field("BackgroundRect", &HealthBar::BackgroundRect, "the bar's background");
    t.Field("FillRect", &HealthBar::FillRect, "the fill, whose right anchor is set to the fraction");
    t.Field("Name", &HealthBar::Name, "the text showing the character's name");
}
