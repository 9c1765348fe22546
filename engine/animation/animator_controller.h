#pragma once
// AnimatorController: the asset an Animator plays. Typed parameters; layers (0 the base,
// higher ones override the layers below with a weight, optionally only on masked bones);
// states playing one clip or a 1D blend of clips by a parameter; transitions with
// conditions on parameters, an optional exit time, a blend duration and an offset, from a
// state or from any state. Loaded from JSON (assets/animation/README.md), once per path.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

const char* AnimatorParameterTypeName(AnimatorParameterType type);

struct AnimatorParameter {
    std::string name;
    uint64_t hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;
    std::vector<AnimatorCondition> conditions;  // all must hold
    bool hasExitTime = false;
    float exitTime = 0;     // normalised time of the source state
    float duration = 0;     // blend length in seconds; 0 switches at once
    float offset = 0;       // normalised time the destination starts at
    bool canTransitionToSelf = false;  // any-state transitions only
};

// One clip of a state; `threshold` places it on the blend parameter's axis.
struct AnimatorMotion {
    std::shared_ptr<const AnimationClip> clip;
    float threshold = 0;
    std::vector<int> channelOfTrack;  // clip track index -> controller channel
};

inline constexpr int kMaxBlendMotions = 16;

struct AnimatorState {
    std::string name;
    uint64_t hash = 0;
    std::vector<AnimatorMotion> motions;  // empty: a state that animates nothing
    int blendParameter = -1;              // set when the state blends its motions
    float speed = 1;
    bool loop = false;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    float weight = 1;             // ignored on the base layer, which always counts fully
    std::vector<uint8_t> mask;    // per channel; empty: every channel
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyState;  // tried first, in order, even during a blend
};

// A bone the controller writes: every bone some clip animates, and on a humanoid
// controller every humanoid bone (so bones nobody animates return to rest each frame).
struct AnimatorChannel {
    std::string bone;
    bool rotation = false;
    bool position = false;
};

class AnimatorController {
public:
    AnimatorController();
    // Unique for every controller made in the process (resolved parameter ids compare it).
    const uint64_t serial;
    std::string source;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
    std::vector<AnimatorChannel> channels;
    bool humanoid = false;  // some clip or mask names a humanoid bone

    int FindParameter(std::string_view name) const;
    int FindState(int layer, std::string_view name) const;

    // Loads (or returns the cached) controller at a resolved file path; clip files it names
    // are found relative to its folder. Null with `error` ("file: key: problem") on failure.
    static std::shared_ptr<const AnimatorController> Load(const std::string& path, std::string& error);
    // Parses controller JSON text; `source` names it in errors, `baseDir` anchors clip paths.
    static std::shared_ptr<const AnimatorController> Parse(std::string_view text, const std::string& source,
                                                           const std::string& baseDir, std::string& error);
    // Forgets every cached controller and clip (tools that reload assets, tests).
    static void ClearCache();
};

}  // namespace engine
