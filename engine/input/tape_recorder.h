#pragma once
// TapeRecorder: records what a run's player did as an input tape, the same JSON format the
// headless runner plays ({"fps", "steps", "events"}): keys held over spans of the run's clock,
// pointer downs, moves, ups, cancels and placements (a pointer's moves in consecutive frames as
// one path), changes of the screen's size ({"at", "screen": [width, height]}: a phone turned, a
// window resized; the size the run starts on is the run's own), and each frame's time step.
//
// It watches every frame Input publishes (whatever the source: the window, a browser, the
// runner) and compares it with the one before; only changes become events. Replaying the tape
// through a ScriptedInput publishes the same frames again, bit for bit.
//
// Time: a live run (fps 0) steps each frame by the real time elapsed, rounded to whole
// microseconds (the remainder carries into the next frame, so the clock does not drift); the
// caller steps the scene by what Step returns, and the tape keeps every step. A run at a fixed
// rate (fps > 0) keeps no steps.
//
// Steady frames allocate nothing: events and steps go into buffers made at Start and are
// turned into text when a buffer fills and at every Flush (checkpoints, the end). Mouse
// buttons other than the left one are not recorded.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input.h"

namespace engine {

class TapeRecorder {
public:
    static constexpr size_t kEventCapacity = 4096;
    static constexpr size_t kStepCapacity = 4096;

    TapeRecorder();
    ~TapeRecorder();
    TapeRecorder(const TapeRecorder&) = delete;
    TapeRecorder& operator=(const TapeRecorder&) = delete;

    // Starts a new tape and watches Input from the next published frame on. fps 0: live steps.
    void Start(int fps);
    // Stops watching (the tape is kept).
    void Stop();
    bool recording() const { return _recording; }

    // Begins the next frame; returns the time step to run it with.
    double Step(double realDelta);
    // Called for every published frame (the observer Start installs).
    void OnPublish(const InputFrame& frame);

    // Turns the buffered events and steps into text (allocates; not for every frame).
    void Flush();
    // The tape so far as JSON text (flushes first). Keys still held end with the tape.
    std::string TapeJson();
    // Events that are not input but belong to the run (a test tape's scripted calls), as JSON
    // objects separated by commas; written into every tape of this recording.
    void SetExtraEvents(std::string events) { _extraEvents = std::move(events); }

    int frames() const { return _frame; }
    // The run's clock at the end of the current frame, as the tape's reader computes it.
    double clock() const;
    int fps() const { return _fps; }

private:
    struct Event {
        enum Kind : uint8_t { Key, Down, Move, Up, Cancel, Place, Screen } kind;
        uint8_t key;
        int id;
        int frame, fromFrame;        // a key: released in `frame`, pressed in `fromFrame`
        int64_t atUs, fromUs;        // live: the clock at the end of those frames
        float x, y;                  // a screen: its width and height in pixels
    };
    static constexpr int kScreenId = -2;  // no pointer's id
    static constexpr int kNoEnd = -1;  // a key span still open at the end of the tape
    static constexpr int kGrid = 16;   // a path's points in sixteenths of a pixel, when they fit
    void Push(const Event& e);
    void AppendTime(std::string& out, int frame, int64_t us) const;
    void AppendEvent(std::string& out, const Event& e) const;
    void AppendRun(std::string& out, int us, int64_t count) const;

    bool _recording = false;
    int _fps = 60;
    int _frame = 0;
    int64_t _clockUs = 0;
    double _carry = 0;
    std::vector<Event> _events;  // capacity kEventCapacity
    std::vector<std::pair<int, int64_t>> _runs;  // finished runs of equal steps (us, frames), capacity kStepCapacity
    int _runUs = 0;              // the open run of equal steps
    int64_t _runCount = 0;
    InputFrame _prev;
    int _screenWidth = 0, _screenHeight = 0;  // the screen's size as the tape last said it
    std::array<int, InputFrame::kKeyCount> _keyFrom{};  // frame each held key was pressed
    std::array<int64_t, InputFrame::kKeyCount> _keyFromUs{};
    std::string _stepsText, _eventsText, _extraEvents;
};

}  // namespace engine
