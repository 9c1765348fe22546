# Writes the two short music loops under assets/audio (run from the repository root).
import wave, math, struct
def song(path, notes, bpm, rate=11025):
    beat = 60.0 / bpm
    frames = []
    for n in notes:
        f = 440.0 * 2 ** ((n - 69) / 12.0) if n else 0
        count = int(beat * rate)
        for i in range(count):
            t = i / rate
            env = min(1.0, t * 40) * math.exp(-3.0 * t)
            v = 0.0
            if f:
                v = 0.5 * math.sin(2 * math.pi * f * t) + 0.2 * math.sin(4 * math.pi * f * t)
            frames.append(int(max(-1, min(1, v * env * 0.6)) * 32767))
    w = wave.open(path, "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(struct.pack("<%dh" % len(frames), *frames)); w.close()
song("assets/audio/menu_music.wav", [60,64,67,72,67,64,60,0, 57,60,64,69,64,60,57,0], 120)
song("assets/audio/gameplay_music.wav", [62,62,69,62,65,67,69,72, 60,60,67,60,64,65,67,71], 160)
