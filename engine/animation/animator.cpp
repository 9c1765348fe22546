/*
 * Advances layered state machines over shared animation clips, blends their samples into one pose
 * and writes it to the bones of the animated object. An evaluation moves the cursors, gathers root
 * motion and clip events, starts transitions, samples the pose, writes the bones and fires the
 * events last, because handlers may change anything. Advance does this in one go; speculate does
 * the part that touches no scene object on a copy of the layers, and commit publishes that result
 * or falls back to Advance. AnimationSystem picks between the two by the number of registered
 * animators and keeps registration order for everything visible outside.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/animation/asset_path.h"
#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/job_pool.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// Whether playback from `lo` to `hi` (normalised) passes the normalised moment `at`, counting
// every play of a looping state. `closed` also counts `at == lo` (a state just entered).
bool Passes(float at, float lo, float hi, bool looping, bool closed) {
    // Without looping the range is half open, so a moment sitting on a step boundary is counted by
    // the step that ends there and not again by the one that starts there.
    if (!looping) return (closed ? lo <= at : lo < at) && at <= hi;
    // k is the first play in which the moment is not before `lo`. With at 0.25, lo 0.9 and hi 1.3,
    // ceil(0.65) gives 1, and 1.25 lies within the step. When the open start falls exactly on the
    // moment, as with at 0.5 and lo 1.5, k moves on to the next play, 2.5.
    float k = std::ceil(lo - at);
    if (!closed && at + k <= lo) k += 1;
    return at + k <= hi;
}

// State names up to this many characters can be copied into the layer info on each evaluation
// without allocating.
constexpr size_t kNameReserve = 32;

// Equal as stored (NaN equals itself, 0 and -0 differ): what evaluates the same.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

Animator::Animator() { _events.reserve(16); }

// The system holds plain pointers, so an animator that is still registered has to take itself off
// the list before it goes away.
Animator::~Animator() {
    if (_system) _system->Unregister(*this);
}

// --- controller ------------------------------------------------------------------------------

bool Animator::SetController(std::string_view path) {
    // The path is noted as tried before loading. A controller that fails to load is therefore
    // reported once, and setup does not try it again until the field changes.
    controller = std::string(path);
    _triedPath = controller;
    if (controller.empty()) {
        SetController(std::shared_ptr<const AnimatorController>());
        return true;
    }
    std::string error;
    // The path comes from scene data: it must stay inside the assets folder.
    auto resolved = Assets::ResolveConfined(controller, {}, {}, error);
    // A path that leads nowhere (but not outside) is still tried, so the error names the file.
    if (!resolved && error.rfind("file ", 0) == 0)
        resolved = std::filesystem::path(controller).is_absolute() ? controller : JoinPath(Assets::Root(), controller);
    // When the path did not resolve, `error` still holds the resolver's message, which is why the
    // log line then adds its own "controller: " prefix.
    auto c = resolved ? AnimatorController::Load(*resolved, error) : nullptr;
    if (!c) Log::Error("Animator on '", gameObject().path(), "': ", resolved ? "" : "controller: ", error);
    // A failed load installs null as well, so the states and parameters of the previous controller
    // do not live on under the new path.
    SetController(c);
    return c != nullptr;
}

// Takes a controller that may not come from a path at all. Marking the present `controller` text
// as tried keeps the next setup from loading that path over it. The rig waits for Awake if the
// object has not woken yet.
void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
    _ctrl = std::move(c);
    _triedPath = controller;
    resetRuntime();
    if (awoken()) ensureRig();
}

// `controller` is a public field that can be assigned without a setter, so entry points call this
// to notice a changed path and load it before they rely on _ctrl.
void Animator::setup() {
    if (controller != _triedPath) SetController(std::string_view(controller));
}

// Brings everything derived from the controller back to its starting state. Parameters, layers and
// channels are addressed by the controller's own indices, so these arrays must be rebuilt whenever
// _ctrl changes. With no controller they stay empty, and LayerCount is 0.
void Animator::resetRuntime() {
    touch();
    _params.clear();
    _run.clear();
    _layerInfo.clear();
    _bindings.clear();
    _bound = false;
    _humanBonesFound = false;
    // Pending events point into the clips of the controller being replaced, so they cannot outlive
    // this reset.
    _events.clear();
    _deltaPosition = Vector3(0);
    if (!_ctrl) return;
    for (const AnimatorParameter& p : _ctrl->parameters) {
        ParamValue v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        _params.push_back(v);
    }
    for (size_t l = 0; l < _ctrl->layers.size(); ++l) {
        LayerRun r;
        r.current.state = _ctrl->layers[l].defaultState;
        r.weight = _ctrl->layers[l].weight;
        _run.push_back(r);
        AnimatorLayerInfo info;
        info.layer = static_cast<int>(l);
        info.state.reserve(kNameReserve);
        info.nextState.reserve(kNameReserve);
        _layerInfo.push_back(std::move(info));
    }
    size_t n = _ctrl->channels.size();
    _poseRot.assign(n, math::Identity());
    _posePos.assign(n, Vector3(0));
    _acc.assign(n, Accumulated{});
    // Room for the copy a speculative evaluation advances, so that it allocates nothing.
    _spec.run.reserve(_run.size());
    refreshLayerInfo();
}

// --- rig -------------------------------------------------------------------------------------

void Animator::ensureRig() {
    // A humanoid rig is built just when no hips bone exists below the object; a rig that is
    // already there is kept. New bones make both the channel bindings and the cached human bones
    // stale, hence the two flags reset below.
    if (!_ctrl || !_ctrl->humanoid || !generateRig) return;
    if (!FindDescendant(transform(), HumanBoneName(HumanBodyBones::Hips))) {
        GenerateHumanoidRig(gameObject());
        touch();
        _bound = false;
        _humanBonesFound = false;
    }
}

// Finds the transform of each channel and takes its present local rotation and position as the
// rest pose, which samplePose starts from and position offsets are added to. The moment of the
// call therefore matters: whatever the bones hold now becomes rest.
void Animator::bind() {
    touch();
    _bindings.assign(_ctrl ? _ctrl->channels.size() : 0, Binding{});
    for (size_t c = 0; c < _bindings.size(); ++c) {
        const std::string& bone = _ctrl->channels[c].bone;
        Transform* t = nullptr;
        if (bone.empty()) t = &transform();
        else if (bone.find('/') != std::string::npos) t = transform().Find(bone);
        else t = FindDescendant(transform(), bone);
        // An unmatched channel keeps its slot with no transform, so that bindings and channels
        // share indices; writePose skips it.
        if (!t) continue;
        _bindings[c].transform = t;
        _bindings[c].restRotation = t->localRotation();
        _bindings[c].restPosition = t->localPosition();
    }
    _bound = true;
}

void Animator::Rebind() {
    // The controller and the rig come first, since both decide which channels and bones there are
    // to bind.
    setup();
    ensureRig();
    _humanBonesFound = false;
    bind();
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
    int i = static_cast<int>(bone);
    if (i < 0 || i >= kHumanBoneCount) return nullptr;
    setup();
    // The first request looks up all human bones at once, and later ones read the cache. A bone
    // that was not found stays null until the cache is dropped by a new controller, a generated
    // rig or Rebind.
    if (!_humanBonesFound) {
        if (awoken()) ensureRig();
        for (int b = 0; b < kHumanBoneCount; ++b)
            _humanBones[b] = FindDescendant(transform(), HumanBoneName(static_cast<HumanBodyBones>(b)));
        _humanBonesFound = true;
    }
    return _humanBones[i].get();
}

Transform* Animator::GetBoneTransform(std::string_view name) {
    // A humanoid bone name takes precedence over a plain search: if that bone is missing the
    // answer is null, even though a transform could be found another way. An empty name means the
    // object itself and a slash means a path, as in bind.
    if (auto b = HumanBoneFromName(name)) return GetBoneTransform(*b);
    if (name.empty()) return &transform();
    if (name.find('/') != std::string_view::npos) return transform().Find(name);
    return FindDescendant(transform(), name);
}

// --- parameters ------------------------------------------------------------------------------

void Animator::reportOnce(uint64_t key, std::string_view what, std::string_view name) const {
    // Parameter calls and events can repeat the same mistake every frame, so a problem is logged
    // the first time its key appears and is silent afterwards.
    if (std::find(_reported.begin(), _reported.end(), key) != _reported.end()) return;
    _reported.push_back(key);
    Log::Error("Animator on '", gameObject().path(), "' (", _ctrl ? _ctrl->source : std::string("no controller"),
               "): ", what, " \"", name, "\"");
}

// Serves the getters. Being const, it does not run setup, so a freshly assigned `controller` path
// has no effect on reads until a setter or an evaluation has loaded it.
const Animator::ParamValue* Animator::param(std::string_view name, AnimatorParameterType type) const {
    if (!_ctrl) return nullptr;
    return checkedParam(_ctrl->FindParameter(name), name, type);
}

const Animator::ParamValue* Animator::checkedParam(int i, std::string_view name, AnimatorParameterType type) const {
    if (i < 0) {
        reportOnce(HashName(name), "no parameter", name);
        return nullptr;
    }
    AnimatorParameterType actual = _ctrl->parameters[static_cast<size_t>(i)].type;
    // A trigger may be used as a bool, which lets SetBool and GetBool reach it. The reverse is an
    // error, as is mixing the number types.
    bool ok = actual == type || (type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger);
    if (!ok) {
        std::string what = std::string("a ") + AnimatorParameterTypeName(type) + " use of the " +
                           AnimatorParameterTypeName(actual) + " parameter";
        // The shift binds tighter than the xor, so the requested type lands in the top byte of the
        // key and different wrong uses of one name can be reported separately.
        reportOnce(HashName(name) ^ static_cast<uint64_t>(type) << 56, what, name);
        return nullptr;
    }
    return &_params[static_cast<size_t>(i)];
}

Animator::ParamValue* Animator::param(std::string_view name, AnimatorParameterType type) {
    touch();
    setup();
    // Reuses the const lookup; casting the result back is sound because the animator is not const
    // in this overload.
    return const_cast<ParamValue*>(static_cast<const Animator*>(this)->param(name, type));
}

Animator::ParamValue* Animator::param(const AnimatorParameterId& p, AnimatorParameterType type) {
    // The hot path: a changed `controller` field is picked up by the next evaluation.
    touch();
    // An id remembers the index it resolved to and the serial of the controller it was resolved
    // against. A matching serial with the exact type skips the name lookup altogether.
    if (_ctrl && p._serial == _ctrl->serial && p._index >= 0) {
        const size_t i = static_cast<size_t>(p._index);
        if (_ctrl->parameters[i].type == type) return &_params[i];
    }
    if (!_ctrl) setup();
    if (!_ctrl) return nullptr;
    // Another controller may hold the name at another index or not at all, so the id is resolved
    // again and stamped with the new serial. A miss is stored too, so a wrong name costs one
    // search per controller and not one per call.
    if (p._serial != _ctrl->serial) {
        p._index = _ctrl->FindParameter(p._name);
        p._serial = _ctrl->serial;
    }
    return const_cast<ParamValue*>(checkedParam(p._index, p._name, type));
}

void Animator::SetBool(const AnimatorParameterId& p, bool value) {
    if (ParamValue* v = param(p, AnimatorParameterType::Bool)) v->b = value;
}
void Animator::SetFloat(const AnimatorParameterId& p, float value) {
    if (ParamValue* v = param(p, AnimatorParameterType::Float)) {
        v->f = value;
        // The velocity belongs to damped changes. Clearing it on a direct set lets a later damped
        // call start from rest instead of carrying on an old motion.
        v->velocity = 0;
    }
}
void Animator::SetFloat(const AnimatorParameterId& p, float value, float dampTime, float deltaTime) {
    dampFloat(param(p, AnimatorParameterType::Float), value, dampTime, deltaTime);
}

// Moves the value toward the target, keeping the velocity in the parameter between calls, so the
// caller has to repeat the call each frame to arrive. A damp time of zero or less jumps straight
// to the target. Null means the lookup failed and was already handled there.
void Animator::dampFloat(ParamValue* p, float value, float dampTime, float deltaTime) {
    if (!p) return;
    if (dampTime <= 0) {
        p->f = value;
        p->velocity = 0;
        return;
    }
    p->f = math::SmoothDamp(p->f, value, p->velocity, dampTime, deltaTime);
}

void Animator::SetBool(std::string_view name, bool value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Bool)) p->b = value;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Float)) {
        p->f = value;
        p->velocity = 0;
    }
}
void Animator::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    dampFloat(param(name, AnimatorParameterType::Float), value, dampTime, deltaTime);
}
void Animator::SetInteger(std::string_view name, int value) {
    if (ParamValue* p = param(name, AnimatorParameterType::Int)) p->i = value;
}
// The trigger stays raised until a transition that lists it among its conditions starts, or until
// ResetTrigger lowers it.
void Animator::SetTrigger(std::string_view name) {
    if (ParamValue* p = param(name, AnimatorParameterType::Trigger)) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (ParamValue* p = param(name, AnimatorParameterType::Trigger)) p->b = false;
}
bool Animator::GetBool(std::string_view name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Bool);
    return p && p->b;
}
float Animator::GetFloat(std::string_view name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Float);
    return p ? p->f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    const ParamValue* p = param(name, AnimatorParameterType::Int);
    return p ? p->i : 0;
}
// Asks for the exact type and logs nothing, so it can be used to probe. Unlike GetBool, it does
// not accept a trigger as a Bool.
bool Animator::HasParameter(std::string_view name, AnimatorParameterType type) const {
    if (!_ctrl) return false;
    int i = _ctrl->FindParameter(name);
    return i >= 0 && _ctrl->parameters[static_cast<size_t>(i)].type == type;
}

float Animator::paramAsFloat(int index) const {
    const ParamValue& v = _params[static_cast<size_t>(index)];
    switch (_ctrl->parameters[static_cast<size_t>(index)].type) {
        case AnimatorParameterType::Float: return v.f;
        case AnimatorParameterType::Int: return static_cast<float>(v.i);
        // The flag is read through flag() and not from v.b, because a speculative evaluation
        // leaves b raised for a trigger it has consumed and notes that in _spec.consumed instead.
        default: return flag(static_cast<size_t>(index)) ? 1.0f : 0.0f;
    }
}

// --- states ----------------------------------------------------------------------------------

const AnimatorState& Animator::stateOf(int layer, const Cursor& c) const {
    return _ctrl->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(c.state)];
}

// Fills `w` with one weight per motion, adding up to 1, and returns the motion count, 0 for an
// empty state. The caller provides room for kMaxBlendMotions entries, and thresholds are expected
// in ascending order.
int Animator::motionWeights(const AnimatorState& s, float* w) const {
    int n = static_cast<int>(s.motions.size());
    if (n <= 1) {
        if (n == 1) w[0] = 1;
        return n;
    }
    for (int i = 0; i < n; ++i) w[i] = 0;
    float v = paramAsFloat(s.blendParameter);
    const auto& m = s.motions;
    // Values outside the thresholds hold the first or last motion. Handling the ends first also
    // guarantees that the search below finds a pair with a < v <= b, so the division cannot be by
    // zero.
    if (v <= m.front().threshold) {
        w[0] = 1;
    } else if (v >= m.back().threshold) {
        w[n - 1] = 1;
    } else {
        int i = 0;
        while (i + 1 < n && m[static_cast<size_t>(i + 1)].threshold < v) ++i;
        float a = m[static_cast<size_t>(i)].threshold, b = m[static_cast<size_t>(i + 1)].threshold;
        // With thresholds 0, 2 and 6 and a value of 3, the search stops at i = 1, giving the third
        // motion (3 - 2) / 4 = 0.25 and the second 0.75.
        w[i + 1] = (v - a) / (b - a);
        w[i] = 1 - w[i + 1];
    }
    return n;
}

// The seconds one play takes at normal speed, averaged by blend weight: clips of 1 s at 0.75 and 2
// s at 0.25 give 1.25 s. It changes as the blend parameter moves, which keeps blended clips in
// step on a common normalised time.
float Animator::stateLength(const AnimatorState& s) const {
    if (s.motions.empty()) return 1;
    float w[kMaxBlendMotions];
    int n = motionWeights(s, w);
    float len = 0;
    for (int i = 0; i < n; ++i) len += w[i] * s.motions[static_cast<size_t>(i)].clip->length;
    // advanceCursor divides by this length, so it must stay above zero.
    return std::max(len, 1e-4f);
}

// The play time as seen from outside, with both speeds applied: 3 s at a state speed of 1.5 and an
// animator speed of 2 lasts 1 s. A rate near zero would give an endless length, so the unscaled
// one is returned then.
float Animator::effectiveLength(const AnimatorState& s) const {
    float len = stateLength(s);
    float rate = std::fabs(s.speed * speed);
    return rate > 1e-6f ? len / rate : len;
}

AnimatorStateInfo Animator::infoOf(int layer, const Cursor& c) const {
    const AnimatorState& s = stateOf(layer, c);
    AnimatorStateInfo info;
    info.name = s.name;
    // For a looping state this counts whole plays and is not wrapped: 2.25 means a quarter into
    // the third play.
    info.normalizedTime = c.time;
    info.length = effectiveLength(s);
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

int Animator::LayerCount() const { return static_cast<int>(_run.size()); }

int Animator::GetLayerIndex(std::string_view name) const {
    if (!_ctrl) return -1;
    for (size_t l = 0; l < _ctrl->layers.size(); ++l)
        if (_ctrl->layers[l].name == name) return static_cast<int>(l);
    return -1;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return infoOf(layer, _run[static_cast<size_t>(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount() || !_run[static_cast<size_t>(layer)].blending) return {};
    return infoOf(layer, _run[static_cast<size_t>(layer)].next);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < LayerCount() && _run[static_cast<size_t>(layer)].blending;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return 0;
    // The base layer counts fully whatever its stored weight; samplePose applies the same rule,
    // and SetLayerWeight ignores layer 0.
    return layer == 0 ? 1.0f : _run[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer <= 0 || layer >= LayerCount()) return;
    touch();
    _run[static_cast<size_t>(layer)].weight = math::Clamp01(weight);
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    setup();
    if (!_ctrl) return;
    if (layer < -1 || layer >= LayerCount()) {
        Log::Error("Animator on '", gameObject().path(), "': Play(\"", state, "\"): no layer ", layer);
        return;
    }
    int found = -1;
    // Layer -1 searches all layers and takes the first that has the state, storing its index in
    // `layer`. If none has it, `layer` stays -1 and the message says "any layer".
    if (layer == -1) {
        for (int l = 0; l < LayerCount() && found < 0; ++l)
            if ((found = _ctrl->FindState(l, state)) >= 0) layer = l;
    } else {
        found = _ctrl->FindState(layer, state);
    }
    if (found < 0) {
        Log::Error("Animator on '", gameObject().path(), "' (", _ctrl->source, "): Play: no state \"", state,
                   "\" on ", layer < 0 ? std::string("any layer") : "layer " + std::to_string(layer));
        return;
    }
    touch();
    LayerRun& r = _run[static_cast<size_t>(layer)];
    const AnimatorState& s = _ctrl->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(found)];
    float t = s.loop ? normalizedTime : math::Clamp01(normalizedTime);
    // The cursor starts with equal present and previous times, so the jump itself adds no root
    // motion. Marking it fresh makes an event placed exactly at the start time count on the first
    // step. A blend in progress is dropped.
    r.current = Cursor{found, t, t, true};
    r.next = Cursor{};
    r.blending = false;
    refreshLayerInfo();
}

// While playback is on, Advance leaves the states and bones alone and reports no root motion.
// Parameters and states can still be set and take effect once it stops.
void Animator::StartPlayback() {
    touch();
    _playback = true;
}
void Animator::StopPlayback() {
    touch();
    _playback = false;
}

// --- evaluation ------------------------------------------------------------------------------

void Animator::advanceCursor(int layer, Cursor& c, float step) {
    const AnimatorState& s = stateOf(layer, c);
    // Keeping the previous time gives collect and conditionsHold the interval this step covered. A
    // 0.1 s step at state speed 2 over a 0.8 s length adds 0.25. A negative speed runs backwards,
    // and states that do not loop stop at 0 or 1.
    c.prev = c.time;
    c.time += step * s.speed / stateLength(s);
    if (!s.loop) c.time = math::Clamp01(c.time);
}

// Gathers what the cursor's last move passed over: root motion, scaled by blend weight, and clip
// events. Root motion comes from the base layer alone. `weight` does not hold events back, so both
// sides of a blend contribute theirs.
void Animator::collect(int layer, Cursor& c, float weight) {
    const AnimatorState& s = stateOf(layer, c);
    bool closed = c.fresh;
    // The start moment is included once, on the first step after the state was entered.
    c.fresh = false;
    if (s.motions.empty()) return;
    float w[kMaxBlendMotions];
    int n = motionWeights(s, w);
    if (layer == 0 && weight > 0)
        for (int i = 0; i < n; ++i) {
            const AnimationClip& clip = *s.motions[static_cast<size_t>(i)].clip;
            if (w[i] > 0 && clip.HasRootMotion()) _spec.rootLocal += clip.RootDisplacement(c.prev, c.time, s.loop) * (weight * w[i]);
        }
    // Events come from the motion that dominates the blend.
    int dom = 0;
    for (int i = 1; i < n; ++i)
        if (w[i] > w[dom]) dom = i;
    const AnimationClip& clip = *s.motions[static_cast<size_t>(dom)].clip;
    if (clip.events.empty()) return;
    // Backward playback leaves the present time below the previous one, so the ends are sorted
    // before testing. Event times are in seconds and are divided by their own clip's length: 0.5 s
    // in a 2 s clip is 0.25.
    float lo = std::min(c.prev, c.time), hi = std::max(c.prev, c.time);
    for (const ClipEvent& e : clip.events)
        if (Passes(e.time / clip.length, lo, hi, s.loop, closed)) _events.push_back({&e, &clip});
}

bool Animator::conditionsHold(const AnimatorTransition& t, int layer, const Cursor& from) const {
    if (t.hasExitTime) {
        const AnimatorState& s = stateOf(layer, from);
        bool reached;
        // For a looping state an exit time below 1 is a point in every play, met in the step that
        // crosses it. With exit time 0.75, going from 1.7 to 1.8 changes the floor from 0 to 1 and
        // holds; going on to 1.9 does not. From 1 upwards it counts plays since the start and
        // stays met afterwards.
        if (!s.loop || t.exitTime >= 1) reached = from.time >= t.exitTime;
        else reached = std::floor(from.prev - t.exitTime) != std::floor(from.time - t.exitTime);
        if (!reached) return false;
    }
    // All conditions must hold; a transition without any depends on its exit time alone, or starts
    // at once if it has none.
    for (const AnimatorCondition& c : t.conditions) {
        const ParamValue& v = _params[static_cast<size_t>(c.parameter)];
        bool isInt = _ctrl->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Int;
        float x = isInt ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = flag(static_cast<size_t>(c.parameter)); break;
            case AnimatorConditionMode::IfNot: ok = !flag(static_cast<size_t>(c.parameter)); break;
            case AnimatorConditionMode::Greater: ok = x > c.threshold; break;
            case AnimatorConditionMode::Less: ok = x < c.threshold; break;
            case AnimatorConditionMode::Equals: ok = v.i == static_cast<int>(c.threshold); break;
            case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<int>(c.threshold); break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::startTransition(int layer, const AnimatorTransition& t) {
    // Starting a transition uses up its triggers, so one SetTrigger does not start another
    // transition later. A speculative evaluation must leave the live parameters alone and records
    // a bit per parameter index instead, which is why speculate declines more than 64 parameters.
    for (const AnimatorCondition& c : t.conditions)
        if (_ctrl->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger) {
            if (_spec.active) _spec.consumed |= uint64_t{1} << c.parameter;
            else _params[static_cast<size_t>(c.parameter)].b = false;
        }
    LayerRun& r = evalRun()[layer];
    Cursor dest{t.destination, t.offset, t.offset, true};
    // A transition without duration switches at once and creates no blend, so a running blend has
    // a duration above zero and advanceLayer and samplePose can divide by it.
    if (t.duration <= 0) {
        r.current = dest;
        r.next = Cursor{};
        r.blending = false;
        return;
    }
    // Interrupting a blend: it continues from whichever state dominates it now.
    if (r.blending && r.blendElapsed >= 0.5f * r.blendDuration) r.current = r.next;
    r.next = dest;
    r.blending = true;
    r.blendElapsed = 0;
    r.blendDuration = t.duration;
}

// Runs one step of a layer: cursors move, root motion and events are collected, a finished blend
// settles, and then transitions are tested. A transition started here first advances on the next
// step. evalRun supplies the layers this evaluation works on, so the same code serves Advance and
// speculate.
void Animator::advanceLayer(int layer, float step) {
    LayerRun& r = evalRun()[layer];
    advanceCursor(layer, r.current, step);
    float p = 0;
    if (r.blending) {
        advanceCursor(layer, r.next, step);
        // The absolute step lets a blend finish when the animator plays backwards too.
        r.blendElapsed += std::fabs(step);
        p = math::Clamp01(r.blendElapsed / r.blendDuration);
    }
    collect(layer, r.current, r.blending ? 1 - p : 1);
    if (r.blending) {
        collect(layer, r.next, p);
        // The destination has already been collected at full weight, so it can now become the
        // current state without a jump.
        if (r.blendElapsed >= r.blendDuration) {
            r.current = r.next;
            r.next = Cursor{};
            r.blending = false;
        }
    }
    const AnimatorLayer& L = _ctrl->layers[static_cast<size_t>(layer)];
    // Transitions from any state are tested first, even during a blend, which they may interrupt.
    // The state's own transitions wait until no blend is running. In both lists the first one that
    // holds wins, so their order is a priority.
    for (const AnimatorTransition& t : L.anyState) {
        bool self = t.destination == r.current.state || (r.blending && t.destination == r.next.state);
        if (self && !t.canTransitionToSelf) continue;
        if (conditionsHold(t, layer, r.current)) {
            startTransition(layer, t);
            return;
        }
    }
    if (r.blending) return;
    for (const AnimatorTransition& t : stateOf(layer, r.current).transitions)
        if (conditionsHold(t, layer, r.current)) {
            startTransition(layer, t);
            return;
        }
}

// Adds the weighted samples of one cursor to the per-channel sums and tells whether any motion
// contributed. Separate rotation and position weights are kept because a clip may key just one of
// them, or not key a bone at all.
bool Animator::accumulate(int layer, const Cursor& c, float weight) {
    if (weight <= 0) return false;
    const AnimatorState& s = stateOf(layer, c);
    if (s.motions.empty()) return false;
    float w[kMaxBlendMotions];
    int n = motionWeights(s, w);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        float mw = w[i] * weight;
        if (mw <= 0) continue;
        any = true;
        const AnimatorMotion& m = s.motions[static_cast<size_t>(i)];
        const AnimationClip& clip = *m.clip;
        float t = clip.ClipTime(c.time, s.loop);
        for (size_t k = 0; k < clip.tracks.size(); ++k) {
            const ClipTrack& track = clip.tracks[k];
            const size_t ch = static_cast<size_t>(m.channelOfTrack[k]);
            Accumulated& acc = _acc[ch];
            if (!track.rotation.empty()) {
                Quaternion q = track.SampleRotation(t);
                // q and -q are the same rotation but would cancel in a sum. Turning each sample
                // toward the pose built so far keeps the contributions on one side.
                if (glm::dot(q, _poseRot[ch]) < 0) q = -q;
                acc.rotation += q * mw;
                acc.rotationWeight += mw;
            }
            if (!track.position.empty()) {
                acc.position += track.SamplePosition(t) * mw;
                acc.positionWeight += mw;
            }
        }
    }
    return any;
}

// Builds the pose in memory from the rest pose upwards, each layer blending over the result of
// those below it. It needs the bindings for the rest rotations but writes no bone.
void Animator::samplePose() {
    const size_t n = _ctrl->channels.size();
    for (size_t c = 0; c < n; ++c) {
        _poseRot[c] = _bindings[c].restRotation;
        _posePos[c] = Vector3(0);
    }
    // The sums are all zero between layers: each layer's blend clears what it read, and a
    // layer that sampled nothing (an empty state) leaves them untouched and changes no bone.
    const LayerRun* run = evalRun();
    for (size_t l = 0; l < _run.size(); ++l) {
        const LayerRun& r = run[l];
        float p = r.blending ? math::Clamp01(r.blendElapsed / r.blendDuration) : 0.0f;
        bool any = accumulate(static_cast<int>(l), r.current, 1 - p);
        if (r.blending) any |= accumulate(static_cast<int>(l), r.next, p);
        if (!any) continue;
        float lw = l == 0 ? 1.0f : r.weight;
        const std::vector<uint8_t>& mask = _ctrl->layers[l].mask;
        for (size_t c = 0; c < n; ++c) {
            Accumulated& acc = _acc[c];
            if (mask.empty() || mask[c]) {
                // The collected weight tells how much of the bone this layer keyed. If just the
                // destination of a blend at 0.25 keys it, the bone moves a quarter of the way from
                // the pose below toward that sample. The min keeps rounding from pushing the
                // factor past 1.
                if (acc.rotationWeight > 0)
                    _poseRot[c] = math::Nlerp(_poseRot[c], glm::normalize(acc.rotation), std::min(1.0f, acc.rotationWeight) * lw);
                if (acc.positionWeight > 0)
                    _posePos[c] = glm::mix(_posePos[c], acc.position / acc.positionWeight, std::min(1.0f, acc.positionWeight) * lw);
            }
            // Sums are cleared for masked bones as well, or they would leak into the next layer.
            acc = Accumulated{};
        }
    }
}

void Animator::writePose() {
    const size_t n = _ctrl->channels.size();
    for (size_t c = 0; c < n; ++c) {
        Transform* t = _bindings[c].transform.get();
        if (!t) continue;
        const AnimatorChannel& ch = _ctrl->channels[c];
        // Sampled positions are offsets, so the rest position captured by bind is added here. A
        // channel then writes just the parts it animates, leaving the other part of the local
        // transform to whoever else sets it.
        Vector3 pos = _bindings[c].restPosition + _posePos[c];
        if (ch.rotation && ch.position) t->SetLocalPositionAndRotation(pos, _poseRot[c]);
        else if (ch.rotation) t->SetLocalRotation(_poseRot[c]);
        else if (ch.position) t->SetLocalPosition(pos);
    }
}

// Copies the live layers into the reflected records. It must follow any change to _run that
// outside readers should see, which is why Play, commit and Advance each call it.
void Animator::refreshLayerInfo() {
    for (size_t l = 0; l < _run.size(); ++l) {
        const LayerRun& r = _run[l];
        AnimatorLayerInfo& info = _layerInfo[l];
        info.state = stateOf(static_cast<int>(l), r.current).name;
        info.normalizedTime = r.current.time;
        if (r.blending) {
            info.nextState = stateOf(static_cast<int>(l), r.next).name;
            info.nextNormalizedTime = r.next.time;
        } else {
            info.nextState.clear();
            info.nextNormalizedTime = 0;
        }
    }
}

void Animator::fireEvents() {
    if (!sendEvents) _events.clear();
    if (_events.empty()) return;
    auto keep = _ctrl;  // handlers may replace the controller; its clips stay alive meanwhile
    // A handler may call back into this animator and empty the list, so the loop uses an index,
    // reads the size again each time and works on a copy of the entry.
    for (size_t i = 0; i < _events.size(); ++i) {
        PendingEvent pe = _events[i];
        const ClipEvent& e = *pe.event;
        bool received = false;
        const auto& comps = gameObject().components();
        for (size_t k = 0; k < comps.size(); ++k) {
            Component* c = comps[k].get();
            if (!c->isActiveAndEnabled() || !c->type()) continue;
            const MethodInfo* m = c->type()->FindMethod(e.method);
            if (!m) continue;
            received = true;
            // A method without parameters is called even if the event carries an argument.
            // Otherwise it needs exactly one parameter of a matching kind; numbers convert to
            // float, double or a truncated int. A mismatch is reported, and the remaining
            // components still get their turn.
            if (m->params.empty()) {
                m->Call(c, {});
                continue;
            }
            Any arg;
            ValueKind kind = m->params.size() == 1 ? m->params[0]->kind : ValueKind::Opaque;
            const ClipEventArg& a = e.arg;
            using K = ClipEventArg::Kind;
            if (a.kind == K::Number && kind == ValueKind::Float) arg = static_cast<float>(a.number);
            else if (a.kind == K::Number && kind == ValueKind::Double) arg = a.number;
            else if (a.kind == K::Number && kind == ValueKind::Int) arg = static_cast<int32_t>(a.number);
            else if (a.kind == K::Bool && kind == ValueKind::Bool) arg = a.flag;
            else if (a.kind == K::String && kind == ValueKind::String) arg = a.text;
            if (arg.empty()) {
                // The event's address is part of the key, so two events naming the same method are
                // reported separately.
                reportOnce(HashName(e.method) ^ reinterpret_cast<uintptr_t>(&e),
                           "animation event of " + pe.clip->source + " has no argument fitting the method", e.method);
                continue;
            }
            m->Call(c, std::span<const Any>(&arg, 1));
        }
        if (!received)
            reportOnce(HashName(e.method) ^ reinterpret_cast<uintptr_t>(&e),
                       "animation event of " + pe.clip->source + " has no receiver", e.method);
        if (!_ctrl || _ctrl != keep) break;  // the controller changed: its pending events are void
    }
    _events.clear();
}

void Animator::Advance(float deltaTime) {
    touch();
    setup();
    if (!_ctrl || _playback) {
        // Nothing moved, so the displacement of the previous frame must not be reported again.
        _deltaPosition = Vector3(0);
        return;
    }
    // Binding is left until the first evaluation, when the rig has been set up and the bones still
    // hold their rest pose.
    if (!_bound) bind();
    _spec.consumed = 0;
    float step = deltaTime * speed;
    // The root motion sum lives in _spec for plain evaluations too, because collect adds to the
    // same field in both cases.
    _spec.rootLocal = Vector3(0);
    _events.clear();
    for (size_t l = 0; l < _run.size(); ++l) advanceLayer(static_cast<int>(l), step);
    evaluatePose();
    // The sum is in object space, so it is turned by the object's rotation as it stands after the
    // pose was written. It is just published here; moving the object is left to others.
    _deltaPosition = transform().rotation() * _spec.rootLocal;
    refreshLayerInfo();
    fireEvents();
}

// Reads and writes only the animator's own members (the controller and its clips are shared
// but never change), so that animators can be speculated on several threads at once. The
// live parameters and layers stay as they were (the layers advance in a copy, the triggers
// the transitions consume are only noted): whatever runs before this animator's turn (the
// events of the animators before it) sees and changes them as in a plain Advance.
void Animator::speculate(float deltaTime) {
    // Cleared before the checks, so an animator that declines leaves commit nothing old to accept.
    // Loading a controller or binding bones reaches outside the animator, so those cases are left
    // to Advance as well.
    _spec.ready = false;
    // Advance sets up first; more parameters than consumed triggers can be noted are rare.
    if (!_ctrl || _playback || !_bound || _params.size() > 64 || controller != _triedPath) return;
    _spec.run = _run;
    _spec.step = deltaTime * speed;
    _spec.rootLocal = Vector3(0);
    if (!_events.empty()) _events.clear();
    _spec.consumed = 0;
    // While active is set, consumed triggers are noted in the mask. Events go straight into
    // _events, where they wait for commit or are cleared by Advance.
    _spec.active = true;
    for (size_t l = 0; l < _run.size(); ++l) advanceLayer(static_cast<int>(l), _spec.step);
    samplePose();
    _spec.active = false;
    // Taken last, so that any later touch makes the stored result differ from the live version.
    _spec.version = _version;
    _spec.ready = true;
}

// The speculation holds if no setter, Play, controller or rig change, playback switch or
// other evaluation reached the animator since, and its speed gives the same step: then it is
// exactly what Advance would compute now. The writes to the bones and everything after them
// run here, in the order Advance runs them.
bool Animator::commit(float deltaTime) {
    // `speed` and `controller` are plain fields whose assignment changes no version, so they are
    // compared here directly.
    const bool holds = _spec.ready && _spec.version == _version && _ctrl && !_playback && _bound &&
                       SameBits(_spec.step, deltaTime * speed) &&
                       controller == _triedPath;
    _spec.ready = false;
    if (!holds) {
        Advance(deltaTime);
        return false;
    }
    touch();
    _run = _spec.run;
    // m &= m - 1 removes the lowest set bit, so the loop visits just the noted triggers: a mask of
    // binary 1010 lowers parameters 1 and 3.
    for (uint64_t m = _spec.consumed; m; m &= m - 1) _params[static_cast<size_t>(std::countr_zero(m))].b = false;
    _spec.consumed = 0;
    writePose();
    _deltaPosition = transform().rotation() * _spec.rootLocal;
    refreshLayerInfo();
    fireEvents();
    return true;
}

// --- lifecycle -------------------------------------------------------------------------------

void Animator::Awake() {
    setup();
    ensureRig();
}

void Animator::OnEnable() {
    _system = &scene().GetModule<AnimationSystem>();
    _system->Register(*this);
}

void Animator::OnDisable() {
    if (_system) _system->Unregister(*this);
    _system = nullptr;
}

// --- AnimationSystem -------------------------------------------------------------------------

AnimationSystem::AnimationSystem(Scene& scene) : SceneModule(scene) { _animators.reserve(64); }

// Registering twice has no effect. Position in the list decides the order of evaluation, so an
// animator that is disabled and enabled again moves to the end.
void AnimationSystem::Register(Animator& a) {
    if (std::find(_animators.begin(), _animators.end(), &a) == _animators.end()) _animators.push_back(&a);
}

void AnimationSystem::Unregister(Animator& a) {
    auto it = std::find(_animators.begin(), _animators.end(), &a);
    if (it == _animators.end()) return;
    // An event handler may disable or destroy animators while the list is being walked. Erasing
    // would shift the ones not yet visited, so the slot is emptied and removed after the walk.
    if (_walking) {
        *it = nullptr;
        _holes = true;
    } else {
        _animators.erase(it);
    }
}

size_t AnimationSystem::animatorCount() const {
    return static_cast<size_t>(std::count_if(_animators.begin(), _animators.end(), [](Animator* a) { return a; }));
}

// The animators are evaluated after the frame step: the pool's workers may start waiting for
// them now instead of waking when they are due.
void AnimationSystem::OnPreUpdate() {
    if (_animators.size() >= kParallelFrom) JobPool::Shared().Prepare();
}

void AnimationSystem::OnPostUpdate() {
    _walking = true;
    const float dt = Time::deltaTime();
    // The count is fixed before any handler runs: an animator registered during the walk is
    // appended past n and is first evaluated on the next frame. Indexing also stays valid if that
    // append moves the list's storage.
    const size_t n = _animators.size();
    JobPool& pool = JobPool::Shared();
    if (n >= kParallelFrom && pool.workerCount() > 0) {
        // The state machines and poses of all animators on the pool, then, in registration
        // order on this thread, the bone writes, root motion and events: the same transform
        // writes (and change stamps) in the same order as one Advance after another, and an
        // animator an earlier one's event changed is evaluated again from its changed state.
        auto speculate = [this, dt](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                if (Animator* a = _animators[i]) a->speculate(dt);
        };
        pool.ParallelFor(n, kGrain, speculate);
        // Counts how many speculations were used and how many had to be evaluated again. Slots are
        // read afresh because an earlier commit may have emptied them.
        for (size_t i = 0; i < n; ++i)
            if (Animator* a = _animators[i]) ++(a->commit(dt) ? _taken : _redone);
    } else {
        for (size_t i = 0; i < n; ++i)
            if (Animator* a = _animators[i]) a->Advance(dt);
    }
    _walking = false;
    if (_holes) {
        std::erase(_animators, nullptr);
        _holes = false;
    }
}

}  // namespace engine

// --- reflection ------------------------------------------------------------------------------

REFLECT_RECORD(engine::AnimatorLayerInfo) {
    using engine::AnimatorLayerInfo;
    t.Field("layer", &AnimatorLayerInfo::layer);
    t.Field("state", &AnimatorLayerInfo::state);
    t.Field("normalizedTime", &AnimatorLayerInfo::normalizedTime);
    t.Field("nextState", &AnimatorLayerInfo::nextState);
    t.Field("nextNormalizedTime", &AnimatorLayerInfo::nextNormalizedTime);
}

REFLECT_COMPONENT(engine::Animator) {
    t.Doc("Plays an animation controller (states, parameters, transitions) on its object's rig.");
    using engine::Animator;
    // Assigning this field loads nothing by itself; setup compares it with the last path tried on
    // the next evaluation or setter call.
    t.Field("controller", &Animator::controller, "the controller file (asset path)");
    t.Field("speed", &Animator::speed, "playback rate; 1 normal");
    t.Field("generateRig", &Animator::generateRig, "build the humanoid rig from the controller's skeleton on waking");
    t.Field("sendEvents", &Animator::sendEvents, "send the clips' animation events to the object (off for a ghost copy)");
    // Shows the records last filled by refreshLayerInfo, not the running cursors.
    t.State("layers", &Animator::_layerInfo);
    t.State("deltaPosition", &Animator::_deltaPosition);
    t.State("inPlayback", &Animator::_playback);
    t.Method("SetBool", &Animator::scriptSetBool);
    t.Method("SetFloat", &Animator::scriptSetFloat);
    t.Method("SetInteger", &Animator::scriptSetInteger);
    t.Method("SetTrigger", &Animator::scriptSetTrigger);
    t.Method("ResetTrigger", &Animator::scriptResetTrigger);
    t.Method("Play", &Animator::scriptPlay);
    t.Method("StartPlayback", &Animator::StartPlayback);
    t.Method("StopPlayback", &Animator::StopPlayback);
    t.Method("Rebind", &Animator::Rebind);
}
