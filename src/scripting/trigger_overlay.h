#pragma once
// The trigger overlay: a designer's view over the running level that draws every trigger
// volume as a wire box, sphere or capsule coloured by what it does (level script, ledge, rope,
// turn, hazard, checkpoint, anything else), a line from each script to the objects its
// commands name at that moment (Other and Actor targets are only known while a run lasts and
// are left out), and the script's kind and conditions as a label. F2 toggles it in the
// window; PLATFORMER_TRIGGER_OVERLAY=1 in the environment starts with it shown (headless
// screenshots included). It draws through the engine's overlay callbacks.
#include <string>

namespace engine {
class Collider;
class Scene;
}  // namespace engine
class Executable;

enum class TriggerKind { Script, Ledge, Rope, Turn, Hazard, Checkpoint, Other };

class TriggerOverlay {
public:
    TriggerOverlay() = delete;
    static bool visible();
    static void SetVisible(bool visible);

    // What a trigger volume does, from the components of its object (and, for ropes, the
    // rope it belongs to).
    static TriggerKind KindOf(const engine::Collider& trigger);
    // "OnEnter: HasTag Player, not HasInventory key x1" (conditions joined by "and", or "or"
    // with AnyCondition); IsObject names the object compared ("IsObject Crate").
    static std::string Label(const Executable& script);
    // Draws the overlay into the open overlay frame; does nothing outside one.
    static void Draw(engine::Scene& scene);
};
