#pragma once
// AudioSource, AudioListener and the scene's audio bookkeeping.
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace engine {

// Plays clips from its object: one main clip (Play, Stop, isPlaying) and any number of
// overlapping one-shots. With `playOnAwake` it starts its clip whenever it is enabled;
// disabling it stops everything it plays. `spatialBlend` 0 is heard flat at the listener (music),
// 1 fully from the object's position, fading with distance from `minDistance` to `maxDistance`.
// Sound runs on real time: the time scale does not slow it.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0;
    float minDistance = 1;
    float maxDistance = 500;

    void Play();
    void Stop();
    bool isPlaying() const;
    // Plays `c` once over whatever plays, at volume × `volumeScale`.
    void PlayOneShot(const AudioClip& c, float volumeScale = 1);

    // Plays `c` once, fully positioned at `position`, from a temporary voice of the active
    // scene that is released when it ends.
    static void PlayClipAtPoint(const AudioClip& c, const Vector3& position, float volume = 1);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The voice parameters for this source now, times `gainScale` (used by the scene module).
    VoiceParams Params(float gainScale) const;

private:
    friend class AudioSystem;
    static constexpr size_t kMaxOneShots = 16;
    struct OneShot {
        VoiceId voice = 0;
        float scale = 1;
    };
    void StopAll();
    void ReleaseVoices();
    VoiceId _voice = 0;
    std::vector<OneShot> _oneShots;  // voices kept for reuse, at most kMaxOneShots
    size_t _nextOneShot = 0;
};

// Where sound is heard from: the first enabled listener of the scene. Without one, sound is
// heard from the world origin.
class AudioListener : public Component {
public:
    // The master volume of every sound (0 to 1).
    static float volume();
    static void SetVolume(float v);
    // The listener of the active scene, or null.
    static AudioListener* main();

    void OnEnable() override;
    void OnDisable() override;
};

// Keeps the voices of a scene's sources in step with their objects and the listener, once a
// frame after LateUpdate, and owns the temporary voices of PlayClipAtPoint.
class AudioSystem : public SceneModule {
public:
    explicit AudioSystem(Scene& scene) : SceneModule(scene) {}
    ~AudioSystem() override;

    void Register(AudioSource& s);
    void Unregister(AudioSource& s);
    void Register(AudioListener& l);
    void Unregister(AudioListener& l);
    AudioListener* listener() const;

    // A position in listener space (x right, y up, z forward).
    Vector3 ToListenerSpace(const Vector3& world) const;
    void PlayAtPoint(const AudioClip& c, const Vector3& position, float volume);
    size_t pointVoiceCount() const { return _points.size(); }
    // Where the i-th live point sound plays (tests).
    Vector3 pointVoicePosition(size_t i) const { return _points[i].position; }

    void OnPostLateUpdate() override;
    void OnSceneCleared() override;

private:
    struct PointVoice {
        VoiceId voice;
        Vector3 position;
        float volume;
    };
    std::vector<AudioSource*> _sources;
    std::vector<AudioListener*> _listeners;
    std::vector<PointVoice> _points;
    std::vector<VoiceId> _spareVoices;  // voices of finished point sounds, kept for the next
};

}  // namespace engine
