#pragma once
// AnimationClip: keyframed local rotations (and optional position offsets) per bone over a
// length in seconds, an optional root-motion curve and optional events. Clips are JSON assets
// (see assets/animation/README.md), loaded once per path and shared.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace engine {

enum class ClipInterpolation { Linear, Smooth };

struct RotationKey {
    float time;
    Quaternion value;
};

struct PositionKey {
    float time;
    Vector3 value;
};

// The keys of one bone. `bone` names a humanoid bone or any transform below the animated
// object ("Door/Panel" as a path, "" for the object itself). Position keys are offsets from
// the bone's rest position.
struct ClipTrack {
    std::string bone;
    ClipInterpolation interpolation = ClipInterpolation::Linear;
    std::vector<RotationKey> rotation;
    std::vector<PositionKey> position;

    // What the spherical blend between two neighbouring rotation keys needs whatever the
    // fraction (the end taken along the shorter way, the angle between the keys and its sine),
    // so that a sample costs two sines instead of a dot product, an arc cosine and three sines.
    struct RotationSpan {
        Quaternion to{1, 0, 0, 0};
        float angle = 0;
        float sinAngle = 1;
        bool linear = true;  // keys so close that the blend is linear
    };
    std::vector<RotationSpan> spans;  // one per pair of rotation keys, filled by Prepare

    // Before the first key the first key holds, after the last the last. The result is the
    // same with or without the spans.
    Quaternion SampleRotation(float time) const;
    Vector3 SamplePosition(float time) const;
    // Fills the spans from the rotation keys; the clip loader calls it, and code that changes
    // the keys of a prepared track calls it again (spans of another key count are ignored).
    void Prepare();
};

struct ClipEventArg {
    enum class Kind { None, Bool, Number, String };
    Kind kind = Kind::None;
    bool flag = false;
    double number = 0;
    std::string text;
};

// Calls the reflected method `method` on the animated object's components when the clip's
// playback passes `time`.
struct ClipEvent {
    float time;
    std::string method;
    ClipEventArg arg;
};

class AnimationClip {
public:
    std::string source;  // file it came from, or "<controller>#states[i]" for inline clips
    float length = 1;    // seconds, > 0
    bool loop = false;
    std::vector<ClipTrack> tracks;
    std::vector<PositionKey> root;  // root-motion curve, piecewise linear, in object space
    std::vector<ClipEvent> events;

    bool HasRootMotion() const { return !root.empty(); }
    Vector3 RootAt(float time) const;
    // Root displacement between two normalised times. Looping counts whole plays, so the
    // displacement over n plays is n times the curve's end minus its start.
    Vector3 RootDisplacement(float fromNormalized, float toNormalized, bool looping) const;
    // Clip time at a normalised time: the fraction of the play when looping, clamped otherwise.
    float ClipTime(float normalizedTime, bool looping) const;

    // Loads (or returns the cached) clip at a resolved file path; null with `error` set
    // ("file: key: problem") when the file is missing or malformed.
    static std::shared_ptr<const AnimationClip> Load(const std::string& path, std::string& error);
    // Parses clip JSON text; `source` names it in errors.
    static std::shared_ptr<const AnimationClip> Parse(std::string_view text, const std::string& source,
                                                      std::string& error);
    static void ClearCache();
};

}  // namespace engine
