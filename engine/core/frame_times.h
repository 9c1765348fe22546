#pragma once
// Real (wall-clock) durations of the last frames, for the runner's --summary and the
// inspector's status line: how long a frame step took, its fixed steps and its drawing.
// Samples go into a ring of fixed size, so recording allocates nothing.
#include <cstddef>
#include <vector>

namespace engine {

class FrameTimes {
public:
    explicit FrameTimes(size_t capacity = 1200) : _samples(capacity > 0 ? capacity : 1) { _scratch.reserve(_samples.size()); }

    void Add(double seconds) {
        _samples[_next] = seconds;
        _next = (_next + 1) % _samples.size();
        if (_count < _samples.size()) ++_count;
    }
    void Clear() { _count = _next = 0; }
    // Samples kept (at most the capacity: the latest ones).
    size_t count() const { return _count; }
    // The q-quantile (0..1, nearest rank) of the kept samples in seconds; 0 when there are none.
    double Quantile(double q) const;
    double Median() const { return Quantile(0.5); }
    double P99() const { return Quantile(0.99); }

private:
    std::vector<double> _samples;
    mutable std::vector<double> _scratch;
    size_t _next = 0, _count = 0;
};

// What Scene::Step measures every frame.
struct FrameTimings {
    FrameTimes step;   // the whole frame step
    FrameTimes fixed;  // its fixed steps together (zero when none was due)
    FrameTimes draw;   // the render hook (frames that were drawn only)
};

// "frame step 0.42 ms median, 0.90 ms p99; fixed steps 0.10 ms median, 0.31 ms p99; drawing ..."
// into `out` (drawing "none" when no frame was drawn). Returns `out`.
const char* FormatFrameTimes(const FrameTimings& t, char* out, size_t size);

}  // namespace engine
