#pragma once
// Animator: plays an AnimatorController on its object. Game code drives it through named
// parameters (SetBool, SetFloat, SetInteger, SetTrigger) and follows it through the state
// queries per layer; it writes the pose into the object's bones once per frame and reports
// the root motion of that evaluation without applying it.
//
// Frame position: AnimationSystem advances every enabled Animator once per frame after the
// frame step and coroutines and before the late frame step, by the scaled frame time times
// `speed`. Within one evaluation each layer advances its states, then takes at most one
// transition whose conditions hold (any-state transitions first), so parameters set in a late
// step show as the next state in the following frame's late step.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/animation/humanoid.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace engine {

// What a layer plays, as a state query returns it. `name` stays valid while the animator
// keeps its controller.
struct AnimatorStateInfo {
    std::string_view name;     // empty: no state (no controller, or no blend in progress)
    float normalizedTime = 0;  // 0 at the start, 1 at the end; grows past 1 on looping states
    float length = 0;          // seconds one play takes at the current state and animator speeds
    float speed = 1;           // the state's own speed
    bool loop = false;

    bool IsValid() const { return !name.empty(); }
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

// One layer in the state dump, refreshed after every evaluation.
struct AnimatorLayerInfo {
    int layer = 0;
    std::string state;
    float normalizedTime = 0;
    std::string nextState;  // empty unless the layer is blending
    float nextNormalizedTime = 0;
};

// A parameter name resolved once per controller: the Animator's setters taking one skip the
// name lookup (characters set about twenty parameters every frame). Keep instances alive as
// long as they are used (e.g. function-local statics); many animators may share one.
class AnimatorParameterId {
public:
    explicit AnimatorParameterId(std::string_view name) : _name(name) {}
    std::string_view name() const { return _name; }

private:
    friend class Animator;
    std::string _name;
    mutable uint64_t _serial = 0;  // controller the index belongs to
    mutable int _index = -1;
};

class Animator : public Component {
public:
    // Designer fields.
    std::string controller;    // asset path relative to the assets folder, e.g. "animation/character.json"
    float speed = 1;           // playback speed: multiplies the frame time of every evaluation
    bool generateRig = true;   // a humanoid controller on an object without bones builds the rig at Awake
    bool sendEvents = true;    // false: clip events call nothing (a copy that only shows a pose)

    Animator();
    ~Animator() override;

    // --- parameters -------------------------------------------------------------------------
    // Names the controller lacks, or of another type, are reported once per animator and name.
    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    // Critically damped approach to `value` with smoothing time `dampTime` over `deltaTime`.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    void SetInteger(std::string_view name, int value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetBool(std::string_view name) const;  // also reads a trigger's pending state
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool HasParameter(std::string_view name, AnimatorParameterType type) const;
    // The same through a resolved parameter.
    void SetBool(const AnimatorParameterId& p, bool value);
    void SetFloat(const AnimatorParameterId& p, float value);
    void SetFloat(const AnimatorParameterId& p, float value, float dampTime, float deltaTime);

    // --- states -----------------------------------------------------------------------------
    // Jumps to `state` on `layer` (-1: the first layer that has it) at `normalizedTime`,
    // cancelling any blend on that layer. An unknown state is logged and ignored.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    int LayerCount() const;
    int GetLayerIndex(std::string_view name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    const std::vector<AnimatorLayerInfo>& LayerStates() const { return _layerInfo; }

    // --- playback mode: evaluation is frozen between the two calls ----------------------------
    void StartPlayback();
    void StopPlayback();
    bool IsInPlayback() const { return _playback; }

    // --- root motion ------------------------------------------------------------------------
    // World-space displacement of the root curves during the last evaluation (base layer,
    // blended by state weights). The engine never moves the object by it.
    const Vector3& DeltaPosition() const { return _deltaPosition; }

    // --- rig --------------------------------------------------------------------------------
    Transform* GetBoneTransform(HumanBodyBones bone);
    Transform* GetBoneTransform(std::string_view name);
    // Finds the bones again (after the rig was rebuilt or replaced) and takes their current
    // local poses as the rest pose.
    void Rebind();

    // --- controller and evaluation ----------------------------------------------------------
    // Loads a controller by asset path; on failure logs the file and key and keeps none.
    bool SetController(std::string_view path);
    void SetController(std::shared_ptr<const AnimatorController> c);
    const AnimatorController* Controller() const { return _ctrl.get(); }
    // One evaluation: advances by deltaTime × speed, takes transitions, writes the pose and
    // fires clip events. AnimationSystem calls it every frame; other callers may advance an
    // animator by extra time (a character running on real time during a hit pause).
    void Advance(float deltaTime);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    REFLECTED_FRIEND;
    friend class AnimationSystem;

    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
        float velocity = 0;  // damped SetFloat
    };
    struct Cursor {
        int state = -1;
        float time = 0;  // normalised
        float prev = 0;
        bool fresh = true;  // entered since its last evaluation: events at its start time fire
    };
    struct LayerRun {
        Cursor current, next;
        bool blending = false;
        float blendElapsed = 0, blendDuration = 0;
        float weight = 1;
    };
    struct Binding {
        Ref<Transform> transform;
        Quaternion restRotation{1, 0, 0, 0};
        Vector3 restPosition{0};
    };
    struct PendingEvent {
        const ClipEvent* event;
        const AnimationClip* clip;
    };

    void scriptSetBool(const std::string& name, bool value) { SetBool(name, value); }
    void scriptSetFloat(const std::string& name, float value) { SetFloat(name, value); }
    void scriptSetInteger(const std::string& name, int value) { SetInteger(name, value); }
    void scriptSetTrigger(const std::string& name) { SetTrigger(name); }
    void scriptResetTrigger(const std::string& name) { ResetTrigger(name); }
    void scriptPlay(const std::string& state, int layer, float normalizedTime) { Play(state, layer, normalizedTime); }

    ParamValue* param(std::string_view name, AnimatorParameterType type);
    const ParamValue* param(std::string_view name, AnimatorParameterType type) const;
    ParamValue* param(const AnimatorParameterId& p, AnimatorParameterType type);
    const ParamValue* checkedParam(int index, std::string_view name, AnimatorParameterType type) const;
    void dampFloat(ParamValue* p, float value, float dampTime, float deltaTime);
    void reportOnce(uint64_t key, std::string_view what, std::string_view name) const;
    float paramAsFloat(int index) const;
    // A bool or trigger parameter as the evaluation sees it (a trigger it consumed is off).
    bool flag(size_t i) const { return _params[i].b && !(i < 64 && ((_spec.consumed >> i) & 1)); }
    void setup();
    void resetRuntime();
    void ensureRig();
    void bind();

    const AnimatorState& stateOf(int layer, const Cursor& c) const;
    int motionWeights(const AnimatorState& s, float* weights) const;
    float stateLength(const AnimatorState& s) const;
    float effectiveLength(const AnimatorState& s) const;
    void advanceCursor(int layer, Cursor& c, float step);
    void collect(int layer, Cursor& c, float weight);
    bool conditionsHold(const AnimatorTransition& t, int layer, const Cursor& from) const;
    void startTransition(int layer, const AnimatorTransition& t);
    void advanceLayer(int layer, float step);
    bool accumulate(int layer, const Cursor& c, float weight);  // false: sampled nothing
    void evaluatePose() {
        samplePose();
        writePose();
    }
    void samplePose();  // into _poseRot and _posePos: touches nothing outside the animator
    void writePose();   // into the bone transforms
    // The split evaluation AnimationSystem runs with workers: `speculate` (on any thread)
    // runs the state machine on a copy of the layers, noting the triggers it consumes, and
    // samples the pose; `commit` (on the main thread, in registration order) takes that and
    // does the rest of Advance, or runs Advance itself if anything changed the animator since.
    void speculate(float deltaTime);
    bool commit(float deltaTime);  // false: evaluated again
    void touch() { ++_version; }
    void refreshLayerInfo();
    void fireEvents();
    AnimatorStateInfo infoOf(int layer, const Cursor& c) const;

    std::shared_ptr<const AnimatorController> _ctrl;
    std::string _triedPath;  // the `controller` path last loaded (or tried)
    std::vector<ParamValue> _params;
    std::vector<LayerRun> _run;
    uint64_t _version = 0;  // grows with every change to what an evaluation reads
    std::vector<AnimatorLayerInfo> _layerInfo;
    std::vector<Binding> _bindings;  // per controller channel
    bool _bound = false;
    Ref<Transform> _humanBones[kHumanBoneCount];
    bool _humanBonesFound = false;

    // Evaluation buffers, sized per channel when the controller is set.
    struct Accumulated {
        Quaternion rotation{0, 0, 0, 0};
        Vector3 position{0};
        float rotationWeight = 0, positionWeight = 0;
    };
    std::vector<Quaternion> _poseRot;
    std::vector<Vector3> _posePos;
    std::vector<Accumulated> _acc;  // one layer's weighted sums per channel
    std::vector<PendingEvent> _events;

    // What an evaluation on the pool writes besides its pose buffers, on cache lines of its
    // own (the main thread touches them only when it takes the result): the layers it
    // advanced, the triggers it consumed (a bit per parameter), what it started from, and the
    // root motion (also of a plain Advance).
    struct alignas(64) Speculation {
        std::vector<LayerRun> run;
        uint64_t consumed = 0;
        uint64_t version = 0;
        Vector3 rootLocal{0};
        float step = 0;
        bool ready = false;
        bool active = false;  // evaluating `run` instead of the live layers
    };
    Speculation _spec;
    LayerRun* evalRun() { return _spec.active ? _spec.run.data() : _run.data(); }
    const LayerRun* evalRun() const { return _spec.active ? _spec.run.data() : _run.data(); }
    Vector3 _deltaPosition{0};
    bool _playback = false;
    mutable std::vector<uint64_t> _reported;  // names already reported as missing
    class AnimationSystem* _system = nullptr;
};

// Advances every enabled Animator of the scene once per frame, between the frame step and the
// late frame step. Animators register themselves when enabled.
class AnimationSystem : public SceneModule {
public:
    explicit AnimationSystem(Scene& scene);
    void Register(Animator& a);
    void Unregister(Animator& a);
    size_t animatorCount() const;
    void OnPreUpdate() override;
    void OnPostUpdate() override;
    // Evaluations run on the pool and taken as they were, and those run again on the main
    // thread because something changed the animator before its turn.
    uint64_t speculationsTaken() const { return _taken; }
    uint64_t speculationsRedone() const { return _redone; }

    // With fewer animators the pool's wake-up costs more than it saves.
    static constexpr size_t kParallelFrom = 16;
    static constexpr size_t kGrain = 8;  // animators per range handed to a thread

private:
    std::vector<Animator*> _animators;
    bool _walking = false;
    bool _holes = false;
    uint64_t _taken = 0, _redone = 0;
};

}  // namespace engine
