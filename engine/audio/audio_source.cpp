/*
 * Turns calls on sources into voices of the current audio backend and keeps those voices following
 * the scene. A source creates voices as it needs them, and AudioSystem recomputes their gain and
 * position in OnPostLateUpdate, so a moved object or a changed volume is heard without a restart.
 * Voices are reused after a sound ends: a source keeps its own until OnDestroy, and AudioSystem
 * keeps those of finished point sounds. Enabled components register raw pointers with the system,
 * so OnDisable has to run before a component is freed.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {
namespace {
float g_masterVolume = 1;
}

// --- AudioSource -----------------------------------------------------------------------------

VoiceParams AudioSource::Params(float gainScale) const {
    VoiceParams p;
    // Mute only zeroes the gain, so the clip keeps advancing. A volume of 0.8 at scale 0.5 and
    // master 0.5 gives 0.2; a negative volume counts as 0, and one above 1 is passed on.
    p.gain = mute ? 0 : std::max(volume, 0.0f) * gainScale * g_masterVolume;
    p.pitch = pitch;
    p.loop = loop;
    float blend = math::Clamp01(spatialBlend);
    p.spatial = blend > 0;
    if (p.spatial) {
        AudioSystem* sys = scene().FindModule<AudioSystem>();
        Vector3 rel = sys ? sys->ToListenerSpace(transform().position()) : transform().position();
        // Scaling the offset pulls the sound towards the listener: 10 units ahead at blend 0.5 is
        // heard from 5 units ahead.
        p.position = rel * blend;
    }
    p.minDistance = minDistance;
    p.maxDistance = maxDistance;
    return p;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on '", gameObject().path(), "': cannot play while disabled or inactive");
        return;
    }
    auto data = clip.shared();
    if (!data) return;
    AudioBackend& b = Audio::backend();
    // The voice is created once and restarted by later calls, so playing again cuts the clip short
    // instead of overlapping it.
    if (!_voice) _voice = b.CreateVoice();
    b.Start(_voice, std::move(data), Params(1));
}

void AudioSource::PlayOneShot(const AudioClip& c, float volumeScale) {
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on '", gameObject().path(), "': cannot play while disabled or inactive");
        return;
    }
    auto data = c.shared();
    if (!data) return;
    AudioBackend& b = Audio::backend();
    OneShot* slot = nullptr;
    for (OneShot& s : _oneShots)
        if (!b.IsPlaying(s.voice)) {
            slot = &s;
            break;
        }
    if (!slot && _oneShots.size() < kMaxOneShots) slot = &_oneShots.emplace_back(OneShot{b.CreateVoice(), 1});
    // The counter goes round the slots: with 16 of them, 17 gives slot 1. It moves only when every
    // slot is busy.
    if (!slot) slot = &_oneShots[_nextOneShot++ % _oneShots.size()];  // all busy: cut the oldest
    slot->scale = volumeScale;
    VoiceParams p = Params(volumeScale);
    // Params copies the source's loop flag, which would keep a one-shot from ending.
    p.loop = false;
    b.Start(slot->voice, std::move(data), p);
}

void AudioSource::Stop() {
    AudioBackend& b = Audio::backend();
    if (_voice) b.Stop(_voice);
    for (OneShot& s : _oneShots) b.Stop(s.voice);
}

void AudioSource::StopAll() { Stop(); }

bool AudioSource::isPlaying() const {
    if (!_voice && _oneShots.empty()) return false;
    AudioBackend& b = Audio::backend();
    if (_voice && b.IsPlaying(_voice)) return true;
    return std::any_of(_oneShots.begin(), _oneShots.end(), [&](const OneShot& s) { return b.IsPlaying(s.voice); });
}

// Zeroing the id and emptying the list make a second call harmless and let a later Play create new
// voices.
void AudioSource::ReleaseVoices() {
    if (!_voice && _oneShots.empty()) return;
    AudioBackend& b = Audio::backend();
    if (_voice) b.DestroyVoice(_voice);
    for (OneShot& s : _oneShots) b.DestroyVoice(s.voice);
    _voice = 0;
    _oneShots.clear();
}

void AudioSource::OnEnable() {
    scene().GetModule<AudioSystem>().Register(*this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    // Voices are stopped but kept, so enabling again can reuse them.
    if (_voice || !_oneShots.empty()) StopAll();
    if (AudioSystem* sys = scene().FindModule<AudioSystem>()) sys->Unregister(*this);
}

void AudioSource::OnDestroy() { ReleaseVoices(); }

void AudioSource::PlayClipAtPoint(const AudioClip& c, const Vector3& position, float volume) {
    if (Scene* s = Scene::active()) s->GetModule<AudioSystem>().PlayAtPoint(c, position, volume);
}

// --- AudioListener ---------------------------------------------------------------------------

float AudioListener::volume() { return g_masterVolume; }
void AudioListener::SetVolume(float v) { g_masterVolume = math::Clamp01(v); }

AudioListener* AudioListener::main() {
    Scene* s = Scene::active();
    AudioSystem* sys = s ? s->FindModule<AudioSystem>() : nullptr;
    return sys ? sys->listener() : nullptr;
}

void AudioListener::OnEnable() { scene().GetModule<AudioSystem>().Register(*this); }

void AudioListener::OnDisable() {
    if (AudioSystem* sys = scene().FindModule<AudioSystem>()) sys->Unregister(*this);
}

// --- AudioSystem -----------------------------------------------------------------------------

AudioSystem::~AudioSystem() { OnSceneCleared(); }

void AudioSystem::Register(AudioSource& s) {
    if (std::find(_sources.begin(), _sources.end(), &s) == _sources.end()) _sources.push_back(&s);
}
void AudioSystem::Unregister(AudioSource& s) { std::erase(_sources, &s); }
void AudioSystem::Register(AudioListener& l) {
    if (std::find(_listeners.begin(), _listeners.end(), &l) == _listeners.end()) _listeners.push_back(&l);
}
void AudioSystem::Unregister(AudioListener& l) { std::erase(_listeners, &l); }

// Registration order decides: when the front listener is disabled, the next one takes over.
AudioListener* AudioSystem::listener() const { return _listeners.empty() ? nullptr : _listeners.front(); }

Vector3 AudioSystem::ToListenerSpace(const Vector3& world) const {
    AudioListener* l = listener();
    if (!l) return world;
    // The offset is taken before the rotation is undone. A listener at (0, 0, 10) facing +x hears
    // a point at (5, 0, 10) as (0, 0, 5), straight ahead.
    return glm::inverse(l->transform().rotation()) * (world - l->transform().position());
}

void AudioSystem::PlayAtPoint(const AudioClip& c, const Vector3& position, float volume) {
    auto data = c.shared();
    if (!data) return;
    AudioBackend& b = Audio::backend();
    VoiceId voice;
    if (!_spareVoices.empty()) {
        voice = _spareVoices.back();
        _spareVoices.pop_back();
    } else {
        voice = b.CreateVoice();
    }
    PointVoice pv{voice, position, volume};
    VoiceParams p;
    p.gain = std::max(volume, 0.0f) * g_masterVolume;
    p.spatial = true;
    p.position = ToListenerSpace(position);
    b.Start(pv.voice, std::move(data), p);
    _points.push_back(pv);
}

void AudioSystem::OnPostLateUpdate() {
    if (_sources.empty() && _points.empty()) return;
    AudioBackend& b = Audio::backend();
    for (AudioSource* s : _sources) {
        if (s->_voice) b.Update(s->_voice, s->Params(1));
        for (auto& o : s->_oneShots) {
            VoiceParams p = s->Params(o.scale);
            p.loop = false;
            b.Update(o.voice, p);
        }
    }
    for (size_t i = 0; i < _points.size();) {
        PointVoice& pv = _points[i];
        if (!b.IsPlaying(pv.voice)) {
            // A point sound that never started also counts as not playing, so its voice is
            // reclaimed here too.
            b.Stop(pv.voice);
            _spareVoices.push_back(pv.voice);
            // The last entry fills the gap, so i stays put to examine it next.
            _points[i] = _points.back();
            _points.pop_back();
            continue;
        }
        VoiceParams p;
        p.gain = std::max(pv.volume, 0.0f) * g_masterVolume;
        p.spatial = true;
        p.position = ToListenerSpace(pv.position);
        b.Update(pv.voice, p);
        ++i;
    }
}

// The destructor calls this too; emptied lists make the second call return early, so no voice is
// destroyed twice.
void AudioSystem::OnSceneCleared() {
    if (_points.empty() && _spareVoices.empty()) return;
    AudioBackend& b = Audio::backend();
    for (PointVoice& pv : _points) b.DestroyVoice(pv.voice);
    for (VoiceId v : _spareVoices) b.DestroyVoice(v);
    _points.clear();
    _spareVoices.clear();
}

}  // namespace engine
