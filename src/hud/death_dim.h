#pragma once
// DeathDim: shows the player a death before the game moves on. On the character's "Die" it
// waits `Delay` seconds (the fall is seen in full light), then raises the opacity of a dark
// cover over the play screen to `Alpha` over `Duration` seconds (game time), where it stays
// until the scene reloads. The cover catches no pointers.
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/ui/canvas.h"

class DeathDim : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> Cover;
    float Delay = 0.6f;
    float Duration = 1.2f;
    float Alpha = 0.6f;

    void Awake() override;
    void Die();

private:
    REFLECTED_FRIEND;
    engine::Coroutine dim();
    bool _dimming = false;
};
