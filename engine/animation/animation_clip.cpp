/*
 * Turns JSON text into keyframe clips and samples them by time. Load looks a path up in a shared
 * cache and otherwise reads the file and hands it to Parse, where ParseClip checks every field and
 * the first error leaves as an exception that becomes a message. Rotation tracks are prepared once
 * while parsing, so that sampling can skip the part of a slerp that depends on the keys alone. The
 * samplers clamp to the first and last key; looping is handled apart from them, in ClipTime and
 * RootDisplacement.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/animation/clip_json.h"
#include "engine/assets/json_report.h"

namespace engine {
namespace {

// Index of the first key strictly after t, kept in [1, size - 1] whatever t is (a NaN time
// compares false with everything), so callers may always read keys[i - 1] and keys[i].
template <class K> size_t SegmentAfter(const std::vector<K>& keys, float t) {
    // With keys at 0, 0.5 and 1 and t = 0.5 the result is 2: a time exactly on a key starts the
    // next segment, at fraction 0.
    size_t i = static_cast<size_t>(
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const K& k) { return v < k.time; }) - keys.begin());
    // Needs at least two keys, since with one the bounds would be 1 and 0, which std::clamp does
    // not allow. The samplers return early for empty and single-key lists.
    return std::clamp<size_t>(i, 1, keys.size() - 1);
}

float Fraction(float t, float a, float b, ClipInterpolation mode) {
    // Two keys at the same time would divide by zero, so the later one wins with 1. For a = 0.2, b
    // = 0.6 and t = 0.3, u is 0.25.
    float u = b > a ? (t - a) / (b - a) : 1.0f;
    return mode == ClipInterpolation::Smooth ? math::SmoothStep01(u) : math::Clamp01(u);
}

std::unordered_map<std::string, std::shared_ptr<const AnimationClip>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<const AnimationClip>> cache;
    return cache;
}

}  // namespace

Quaternion ClipTrack::SampleRotation(float t) const {
    if (rotation.empty()) return math::Identity();
    if (!(t > rotation.front().time) || rotation.size() == 1) return rotation.front().value;  // NaN too
    if (t >= rotation.back().time) return rotation.back().value;
    size_t i = SegmentAfter(rotation, t);
    const RotationKey& a = rotation[i - 1];
    const RotationKey& b = rotation[i];
    const float f = Fraction(t, a.time, b.time, interpolation);
    // Without one span per pair of keys, as when Prepare was not called, the slerp is done in
    // full. Only the count is compared: replacing keys without changing their number needs another
    // Prepare, or the old spans are used.
    if (spans.size() + 1 != rotation.size()) return math::Slerp(a.value, b.value, f);
    // math::Slerp's operations in its order, with the parts that depend on the keys alone
    // taken from the span: the same bits.
    const RotationSpan& s = spans[i - 1];
    const Quaternion& x = a.value;
    const Quaternion& z = s.to;
    if (s.linear) return Quaternion(glm::mix(x.w, z.w, f), glm::mix(x.x, z.x, f), glm::mix(x.y, z.y, f), glm::mix(x.z, z.z, f));
    // Weights of the two ends. For an angle of 45 degrees and f = 0.5 both are sin(22.5°) /
    // sin(45°), about 0.54.
    return (std::sin((1.0f - f) * s.angle) * x + std::sin(f * s.angle) * z) / s.sinAngle;
}

// spans[i - 1] leads from key i - 1 to key i, so n keys give n - 1 spans. Clearing first lets it
// be called again after the keys change.
void ClipTrack::Prepare() {
    spans.clear();
    if (rotation.size() < 2) return;
    spans.reserve(rotation.size() - 1);
    for (size_t i = 1; i < rotation.size(); ++i) {
        const Quaternion& x = rotation[i - 1].value;
        RotationSpan s;
        s.to = rotation[i].value;
        float cosTheta = glm::dot(x, s.to);
        // A quaternion and its negative are the same rotation, so flipping the end takes the
        // shorter way round. A dot product of -0.8 becomes 0.8, and the angle falls from about
        // 2.50 to 0.64 radians.
        if (cosTheta < 0.0f) {
            s.to = -s.to;
            cosTheta = -cosTheta;
        }
        // Nearly equal keys have a sine close to zero, which SampleRotation would divide by. This
        // also keeps acos away from a cosine that rounding has pushed above 1.
        s.linear = cosTheta > 1.0f - glm::epsilon<float>();
        if (!s.linear) {
            s.angle = std::acos(cosTheta);
            s.sinAngle = std::sin(s.angle);
        }
        spans.push_back(s);
    }
}

Vector3 ClipTrack::SamplePosition(float t) const {
    if (position.empty()) return Vector3(0);
    if (!(t > position.front().time) || position.size() == 1) return position.front().value;  // NaN too
    if (t >= position.back().time) return position.back().value;
    size_t i = SegmentAfter(position, t);
    const PositionKey& a = position[i - 1];
    const PositionKey& b = position[i];
    return glm::mix(a.value, b.value, Fraction(t, a.time, b.time, interpolation));
}

Vector3 AnimationClip::RootAt(float t) const {
    if (root.empty()) return Vector3(0);
    if (!(t > root.front().time) || root.size() == 1) return root.front().value;  // NaN too
    if (t >= root.back().time) return root.back().value;
    size_t i = SegmentAfter(root, t);
    // Root motion is linear between keys even in a clip whose tracks are smooth.
    return glm::mix(root[i - 1].value, root[i].value, Fraction(t, root[i - 1].time, root[i].time, ClipInterpolation::Linear));
}

float AnimationClip::ClipTime(float n, bool looping) const {
    if (!looping) return math::Clamp01(n) * length;
    // floor keeps the fraction in range for negative n too: with length 0.8, n = 2.25 gives 0.2
    // and n = -0.25 gives 0.6. A looping n = 1 is back at 0, while without looping it is the
    // clip's end.
    return (n - std::floor(n)) * length;
}

Vector3 AnimationClip::RootDisplacement(float n0, float n1, bool looping) const {
    if (root.empty()) return Vector3(0);
    if (!looping) return RootAt(math::Clamp01(n1) * length) - RootAt(math::Clamp01(n0) * length);
    // Whole plays are counted apart from the fractions so long-running loops keep precision.
    const Vector3 perPlay = RootAt(length) - RootAt(0);
    float w0 = std::floor(n0), w1 = std::floor(n1);
    // Example: a root going from 0 to 2 in one play, from n0 = 0.75 to n1 = 2.25, gives 2 * 2 +
    // 0.5 - 1.5 = 3, which is one and a half plays.
    return perPlay * (w1 - w0) + RootAt((n1 - w1) * length) - RootAt((n0 - w0) * length);
}

std::shared_ptr<const AnimationClip> AnimationClip::Parse(std::string_view text, const std::string& source,
                                                          std::string& error) {
    // error is written only on failure. Exceptions other than AssetError pass through to the
    // caller.
    try {
        animjson::json j = animjson::ParseText(text, source);
        auto clip = animjson::ParseClip(j, animjson::JsonPath{&source, ""});
        clip->source = source;
        return clip;
    } catch (const animjson::AssetError& e) {
        error = jsonfile::OneLine(e.message);
        return nullptr;
    }
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(const std::string& path, std::string& error) {
    auto& cache = Cache();
    // A hit returns the shared clip without reading the file, so edits on disk show only after
    // ClearCache.
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string text;
    if (!animjson::ReadFile(path, text)) {
        error = path + ": cannot read the file";
        return nullptr;
    }
    auto clip = Parse(text, path, error);
    // Failures are not stored, so the next Load of that path tries again.
    if (clip) cache.emplace(path, clip);
    return clip;
}

// Clips still held by a caller stay alive through their shared_ptr; a later Load makes a new
// object.
void AnimationClip::ClearCache() { Cache().clear(); }

// ---------------------------------------------------------------------------------------------

namespace animjson {
namespace {

ClipInterpolation ParseInterpolation(const json& j, const JsonPath& p) {
    std::string s = String(j, p);
    if (s == "linear") return ClipInterpolation::Linear;
    if (s == "smooth") return ClipInterpolation::Smooth;
    // Fail has to leave by throwing, as no value is returned after it.
    p.Fail("expected \"linear\" or \"smooth\"");
}

// Keys are [time, [x, y, z]] pairs with strictly increasing times inside [0, length].
template <class K, class F>
std::vector<K> ParseKeys(const json& j, const JsonPath& p, float length, F convert) {
    ExpectArray(j, p);
    if (j.empty()) p.Fail("needs at least one key");
    std::vector<K> keys;
    keys.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPath kp = p.Index(i);
        const json& k = j[i];
        if (!k.is_array() || k.size() != 2) kp.Fail("expected [time, [x, y, z]]");
        float t = Number(k[0], kp.Index(0));
        // The small tolerance accepts a last key that rounding put just past the end.
        if (t < 0 || t > length + 1e-5f) kp.Index(0).Fail("key time outside the clip's length");
        // Equal times are refused as well. The binary search in SegmentAfter relies on this order.
        if (!keys.empty() && t <= keys.back().time) kp.Index(0).Fail("key times must increase");
        keys.push_back(K{t, convert(Vec3(k[1], kp.Index(1)))});
    }
    return keys;
}

ClipEventArg ParseArg(const json& j, const JsonPath& p) {
    ClipEventArg a;
    if (j.is_boolean()) {
        a.kind = ClipEventArg::Kind::Bool;
        a.flag = j.get<bool>();
    } else if (j.is_number()) {
        a.kind = ClipEventArg::Kind::Number;
        a.number = Number(j, p);
    } else if (j.is_string()) {
        a.kind = ClipEventArg::Kind::String;
        a.text = j.get<std::string>();
    } else {
        p.Fail("expected a bool, a number or a string");
    }
    return a;
}

}  // namespace

std::shared_ptr<AnimationClip> ParseClip(const json& j, const JsonPath& p) {
    ExpectObject(j, p);
    OnlyKeys(j, p, {"length", "loop", "interpolation", "tracks", "root", "events"});
    auto clip = std::make_shared<AnimationClip>();
    // Read before the tracks, root and events, because their times are checked against it.
    clip->length = Number(Require(j, p, "length"), p.Key("length"));
    if (clip->length <= 0) p.Key("length").Fail("must be positive");
    if (const json* v = Find(j, "loop")) clip->loop = Bool(*v, p.Key("loop"));
    ClipInterpolation mode = ClipInterpolation::Linear;
    if (const json* v = Find(j, "interpolation")) mode = ParseInterpolation(*v, p.Key("interpolation"));

    if (const json* tracks = Find(j, "tracks")) {
        JsonPath tp = p.Key("tracks");
        ExpectArray(*tracks, tp);
        for (size_t i = 0; i < tracks->size(); ++i) {
            JsonPath ip = tp.Index(i);
            const json& t = ExpectObject((*tracks)[i], ip);
            OnlyKeys(t, ip, {"bone", "interpolation", "rotation", "position"});
            ClipTrack track;
            track.bone = String(Require(t, ip, "bone"), ip.Key("bone"));
            for (const ClipTrack& other : clip->tracks)
                if (other.bone == track.bone) ip.Key("bone").Fail("bone \"" + track.bone + "\" has two tracks");
            // The clip's mode is the default, and a track's own "interpolation" replaces it.
            track.interpolation = mode;
            if (const json* v = Find(t, "interpolation")) track.interpolation = ParseInterpolation(*v, ip.Key("interpolation"));
            if (const json* v = Find(t, "rotation"))
                track.rotation = ParseKeys<RotationKey>(*v, ip.Key("rotation"), clip->length,
                                                        [](const Vector3& e) { return math::Euler(e); });
            if (const json* v = Find(t, "position"))
                track.position = ParseKeys<PositionKey>(*v, ip.Key("position"), clip->length,
                                                        [](const Vector3& e) { return e; });
            if (track.rotation.empty() && track.position.empty()) ip.Fail("a track needs rotation or position keys");
            // Must follow the rotation keys, which the spans are computed from.
            track.Prepare();
            clip->tracks.push_back(std::move(track));
        }
    }
    if (const json* v = Find(j, "root"))
        clip->root = ParseKeys<PositionKey>(*v, p.Key("root"), clip->length, [](const Vector3& e) { return e; });
    if (const json* events = Find(j, "events")) {
        JsonPath ep = p.Key("events");
        ExpectArray(*events, ep);
        for (size_t i = 0; i < events->size(); ++i) {
            JsonPath ip = ep.Index(i);
            const json& e = ExpectObject((*events)[i], ip);
            OnlyKeys(e, ip, {"time", "method", "arg"});
            ClipEvent ev;
            ev.time = Number(Require(e, ip, "time"), ip.Key("time"));
            if (ev.time < 0 || ev.time > clip->length + 1e-5f) ip.Key("time").Fail("event time outside the clip's length");
            ev.method = String(Require(e, ip, "method"), ip.Key("method"));
            if (ev.method.empty()) ip.Key("method").Fail("must not be empty");
            if (const json* a = Find(e, "arg")) ev.arg = ParseArg(*a, ip.Key("arg"));
            // Events keep the order of the file; unlike keys, their times need not increase.
            clip->events.push_back(std::move(ev));
        }
    }
    return clip;
}

}  // namespace animjson
}  // namespace engine
