#pragma once
// The commands of a level script's list (CommandDesc) and the runner that performs them
// (Executor.Run): one after the other, as a coroutine that a Wait suspends, so that a list
// can run over several frames.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/coroutine.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "src/level/cycle.h"
#include "src/companions/character_inventory.h"
#include "src/scripting/target.h"

// Numbered as stored in level data.
enum class Command : int32_t {
    Destroy = 0,
    Enable = 1,
    Disable = 2,
    Sound = 3,
    Attack = 4,
    CalmDown = 5,
    Zoom = 6,
    Cycle = 7,
    CycleTargetToggle = 8,
    AnimatorBool = 9,
    AnimatorFloat = 10,
    AnimatorInteger = 11,
    AnimatorTrigger = 12,
    AnimatorState = 13,
    AnimatorStart = 14,
    AnimatorStop = 15,
    AddInventory = 16,
    RemoveInventory = 17,
    MoveTo = 18,
    Scale = 19,
    Clone = 20,
    SetParent = 21,
    Health = 22,
    SpeedUp = 23,
    Wait = 24,
    Custom = 25,
};

// One command; each command reads only the fields it needs.
struct CommandDesc {
    ::Command Command = ::Command::Destroy;
    TargetDesc Object;  // the objects acted on
    TargetDesc Target;  // the second operand: destination, enemy target, new parent
    engine::AudioClip Clip;
    std::string Name;  // animation parameter or state; message name
    float Float = 0;   // delay, value, speed, amount, seconds
    int32_t IntegerOrLayer = 0;
    bool Bool = false;  // for Sound: play at the listener
    engine::Vector3 Vector{0};
    ::CycleTarget CycleTarget = ::CycleTarget::Loop;
    float ZoomTarget = 0;
    float ZoomSpeed = 0;
    bool ZoomParametersInitialized = false;  // kept with the level data; not read when running
    InventoryItem Item;
    float Duration = 0;
};

class Executor {
public:
    Executor() = delete;
    // Performs `commands` in order in the context of `self` and `other`. Everything before
    // the first Wait happens when the coroutine is started; a Wait of Float seconds of scaled
    // game time (0 or less: the next frame) suspends it. `generation` is the run's place in a
    // chain of scripts setting off scripts (ScriptGuard).
    static engine::Coroutine Run(engine::Ref<engine::GameObject> self, engine::Ref<engine::GameObject> other,
                                 std::vector<CommandDesc> commands, int generation = 0);
    // Performs one command other than Wait; `actors` may be replaced (Clone).
    static void Perform(const CommandDesc& command, engine::GameObject* self, engine::GameObject* other,
                        ObjectList& actors, const engine::Vector3& listenerPosition);
};
