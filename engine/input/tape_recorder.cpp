/*
 * Records the input a run publishes and writes it out as a JSON tape. Start installs an observer
 * on Input; from then on Step advances the frame count and clock, and OnPublish compares each
 * published frame with the one before and pushes the differences as events. Events carry the frame
 * and time left by the latest Step, so Step belongs ahead of the frame's publish. Events and step
 * lengths collect in buffers of fixed capacity, which Flush turns into text when they fill up.
 * TapeJson flushes the rest and assembles the tape, timed by frame / fps when fps is positive and
 * by measured microseconds otherwise.
 */
#include "engine/input/tape_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/camera.h"

namespace engine {

namespace {
// Bridges the plain function pointer Input takes to the member function. The recorder's address is
// the context, so the object must stay in place while recording.
void Observe(const InputFrame& frame, void* self) { static_cast<TapeRecorder*>(self)->OnPublish(frame); }

// The shortest text that reads back as exactly this float.
void AppendFloat(std::string& out, float v) {
    char buf[32];
    // Nine significant digits are enough for any float to survive the round trip, so the last try
    // succeeds for every finite value. 0.1f stops at once with "0.1", while 16777215 needs eight
    // digits.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    out += buf;
}

// The shortest text that reads back as exactly this double.
void AppendDouble(std::string& out, double v) {
    char buf[40];
    // Seventeen digits are enough for any double: 0.5 passes at fifteen, 1.0 / 60 needs all
    // seventeen.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    out += buf;
}
}  // namespace

// Push and Step flush once a buffer reaches its capacity, so these vectors do not reallocate while
// recording.
TapeRecorder::TapeRecorder() {
    _events.reserve(kEventCapacity);
    _runs.reserve(kStepCapacity);
}

TapeRecorder::~TapeRecorder() { Stop(); }

// Starts a new tape and discards the old one. A negative fps is treated as 0, which selects
// measured time. _prev starts empty, so a key already held is recorded as pressed in the first
// published frame. The observer goes in last, when all the state it uses is ready.
void TapeRecorder::Start(int fps) {
    Stop();
    _fps = fps < 0 ? 0 : fps;
    _frame = 0;
    _clockUs = 0;
    _carry = 0;
    _events.clear();
    _runs.clear();
    _runUs = 0;
    _runCount = 0;
    _prev = InputFrame{};
    _screenWidth = Screen::width();
    _screenHeight = Screen::height();
    _keyFrom.fill(0);
    _keyFromUs.fill(0);
    _stepsText.clear();
    _eventsText.clear();
    _extraEvents.clear();
    _recording = true;
    Input::SetPublishObserver(&Observe, this);
}

// The early return keeps a recorder that is not running from removing an observer someone else
// installed. The recorded data stays, so TapeJson still works afterwards.
void TapeRecorder::Stop() {
    if (!_recording) return;
    _recording = false;
    Input::SetPublishObserver(nullptr, nullptr);
}

// Returns the delta as the tape will hold it; a caller has to advance by this value, not by
// realDelta, to stay in step with the recording.
double TapeRecorder::Step(double realDelta) {
    if (!_recording) return realDelta;
    ++_frame;
    if (_fps > 0) return realDelta;
    // Whole microseconds, at least one (a frame always moves the clock on), at most a second;
    // the rounding carries into the next frame.
    double wanted = (realDelta > 0 ? realDelta : 0) + _carry;
    // With frames of 0.0166667 s, the first is stored as 16667 and carries -0.0000003 s; the next
    // wants 0.0166664 s and is stored as 16666.
    long long us = std::llround(wanted * 1e6);
    if (us < 1) us = 1;
    if (us > 1'000'000) us = 1'000'000;
    _carry = wanted - static_cast<double>(us) / 1e6;
    // A 1.5 s delta is cut to 1 s and the other 0.5 s is carried on, but a 3 s delta leaves a
    // carry of 2 s, which is dropped.
    if (_carry > 1.0 || _carry < -1.0) _carry = 0;  // a long stall is not made up later
    _clockUs += us;
    // Equal steps are counted as a run: 16667, 16667, 16666 becomes (16667, 2) and then an open
    // run of 16666. The open run lives in _runUs and _runCount until a different length arrives.
    if (static_cast<int>(us) == _runUs) {
        ++_runCount;
    } else {
        if (_runCount > 0) {
            if (_runs.size() == _runs.capacity()) Flush();
            _runs.emplace_back(_runUs, _runCount);
        }
        _runUs = static_cast<int>(us);
        _runCount = 1;
    }
    return static_cast<double>(us) / 1e6;
}

double TapeRecorder::clock() const {
    return _fps > 0 ? static_cast<double>(_frame) / _fps : static_cast<double>(_clockUs) / 1e6;
}

void TapeRecorder::Push(const Event& e) {
    if (_events.size() == _events.capacity()) Flush();
    _events.push_back(e);
}

void TapeRecorder::OnPublish(const InputFrame& f) {
    if (!_recording) return;
    // A frame published before the first Step is counted as frame 1.
    const int n = _frame < 1 ? 1 : _frame;
    const int64_t now = _clockUs;
    // The screen as this frame's input sees it (a platform sizes it before it publishes).
    if (Screen::width() != _screenWidth || Screen::height() != _screenHeight) {
        _screenWidth = Screen::width();
        _screenHeight = Screen::height();
        Push({Event::Screen, 0, kScreenId, n, n, now, now, static_cast<float>(_screenWidth),
              static_cast<float>(_screenHeight)});
    }
    // Keys: a press opens a span, a release closes and records it.
    const auto changed = f.keys ^ _prev.keys;
    if (changed.any()) {
        // Starts at 1 because bit 0 is KeyCode::None.
        for (size_t k = 1; k < changed.size(); ++k) {
            if (!changed[k]) continue;
            if (f.keys[k]) {
                _keyFrom[k] = n;
                _keyFromUs[k] = now;
            } else {
                // One event covers the whole span, with n as its end and _keyFrom as its start, so
                // key events are stored in the order of release.
                Push({Event::Key, static_cast<uint8_t>(k), 0, n, _keyFrom[k], now, _keyFromUs[k], 0, 0});
            }
        }
    }
    // The mouse: placed without motion (where the frame's motion started, if not where it was),
    // moved to its position, left button down and up.
    const bool wasDown = _prev.mouseButtons & 1, isDown = f.mouseButtons & 1;
    // Undoing the motion shows where it began. If the mouse was at (100, 100) and is now at (130,
    // 100) with a delta of (10, 0), it began at (120, 100), so a place there is recorded and then
    // a move to (130, 100).
    const Vector2 start = f.mousePosition - f.mouseDelta;
    const bool placed = start.x != _prev.mousePosition.x || start.y != _prev.mousePosition.y;
    // A down event already carries the starting position, so it takes the place of a separate
    // place event.
    if (isDown && !wasDown) Push({Event::Down, 0, -1, n, n, now, now, start.x, start.y});
    else if (placed) Push({Event::Place, 0, -1, n, n, now, now, start.x, start.y});
    if (f.mouseDelta.x != 0 || f.mouseDelta.y != 0)
        Push({Event::Move, 0, -1, n, n, now, now, f.mousePosition.x, f.mousePosition.y});
    if (wasDown && !isDown) Push({Event::Up, 0, -1, n, n, now, now, 0, 0});
    // Touches, in the order they began.
    for (int i = 0; i < f.touchCount; ++i) {
        const Touch& t = f.touches[static_cast<size_t>(i)];
        const bool moved = t.deltaPosition.x != 0 || t.deltaPosition.y != 0;
        if (t.phase != TouchPhase::Began) {
            // Put down again where it already was down: placed without motion.
            const Vector2 start = t.position - t.deltaPosition;
            for (int j = 0; j < _prev.touchCount; ++j) {
                const Touch& before = _prev.touches[static_cast<size_t>(j)];
                // An entry that ended last frame belongs to an earlier touch with the same id, so
                // its position says nothing about this one.
                if (before.fingerId != t.fingerId || before.phase == TouchPhase::Ended || before.phase == TouchPhase::Canceled)
                    continue;
                if (start.x != before.position.x || start.y != before.position.y)
                    Push({Event::Place, 0, t.fingerId, n, n, now, now, start.x, start.y});
                break;
            }
        }
        switch (t.phase) {
            case TouchPhase::Began: Push({Event::Down, 0, t.fingerId, n, n, now, now, t.position.x, t.position.y}); break;
            case TouchPhase::Stationary: break;
            case TouchPhase::Moved:
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                // The motion of a touch's last frame is recorded ahead of its up or cancel, since
                // those carry no position.
                if (moved) Push({Event::Move, 0, t.fingerId, n, n, now, now, t.position.x, t.position.y});
                if (t.phase == TouchPhase::Ended) Push({Event::Up, 0, t.fingerId, n, n, now, now, 0, 0});
                if (t.phase == TouchPhase::Canceled) Push({Event::Cancel, 0, t.fingerId, n, n, now, now, 0, 0});
                break;
        }
    }
    // Comes last, because every comparison above needs the earlier frame.
    _prev = f;
}

void TapeRecorder::AppendTime(std::string& out, int frame, int64_t us) const {
    if (_fps > 0) {
        // Frame 90 at 60 fps is written as 1.5.
        AppendDouble(out, static_cast<double>(frame) / _fps);
        return;
    }
    // Whole microseconds: six decimals read back as the same double the reader computes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(us / 1'000'000),
                  static_cast<long long>(us % 1'000'000));
    // Trailing zeros go first, then a bare point: 1500000 becomes "1.500000" and then "1.5", while
    // 2000000 ends up as "2". The point stops the loop, so zeros of the whole part survive.
    std::string_view text(buf);
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
    out += text;
}

void TapeRecorder::AppendEvent(std::string& out, const Event& e) const {
    if (!out.empty()) out += ",\n";
    out += "{\"at\": ";
    if (e.kind == Event::Key) {
        AppendTime(out, e.fromFrame, e.fromUs);
        // A key without an end gets no "until", which marks it as held to the end of the tape.
        if (e.frame != kNoEnd) {
            out += ", \"until\": ";
            AppendTime(out, e.frame, e.atUs);
        }
        out += ", \"key\": \"";
        out += Input::KeyName(static_cast<KeyCode>(e.key));
        out += "\"}";
        return;
    }
    AppendTime(out, e.frame, e.atUs);
    if (e.kind == Event::Screen) {
        out += ", \"screen\": [";
        out += std::to_string(static_cast<int>(e.x));
        out += ", ";
        out += std::to_string(static_cast<int>(e.y));
        out += "]}";
        return;
    }
    // Indexed by the event's kind, so the order must follow the enumerators of Event. Key and
    // Screen have returned before this point.
    static const char* const kinds[] = {"", "down", "move", "up", "cancel", "place"};
    out += ", \"pointer\": \"";
    out += kinds[e.kind];
    out += "\", \"id\": ";
    out += std::to_string(e.id);
    if (e.kind != Event::Up && e.kind != Event::Cancel) {
        out += ", \"x\": ";
        AppendFloat(out, e.x);
        out += ", \"y\": ";
        AppendFloat(out, e.y);
    }
    out += "}";
}

// A single step is written as a plain number and a run as a pair: 16667 once gives 16667, twice
// gives [16667,2].
void TapeRecorder::AppendRun(std::string& out, int us, int64_t count) const {
    if (!out.empty()) out += ',';
    if (count == 1) {
        out += std::to_string(us);
        return;
    }
    out += '[';
    out += std::to_string(us);
    out += ',';
    out += std::to_string(count);
    out += ']';
}

// Works in two passes. The first sorts lone moves into paths; the second writes the events in
// order, with a whole path standing where its first move was. The tables are local, so a path
// never continues across two flushes and a long drag may be split into several.
void TapeRecorder::Flush() {
    // A pointer's moves in consecutive frames, with nothing else of that pointer in those frames,
    // are written as one path (a finger held on a control moves in most frames).
    const size_t n = _events.size();
    std::vector<int> pathOf(n, -1);           // path index of a lone move
    std::vector<std::vector<size_t>> paths;   // event indices, one a frame
    // Holds at most one entry per pointer; when its moves have a gap, the entry is pointed at a
    // new path.
    std::vector<std::pair<int, int>> open;    // pointer id -> path index still growing
    for (size_t begin = 0; begin < n;) {
        size_t end = begin;
        while (end < n && _events[end].frame == _events[begin].frame) ++end;  // one frame's events
        for (size_t i = begin; i < end; ++i) {
            const Event& e = _events[i];
            if (e.kind != Event::Move) continue;
            // Another event of the same pointer in the frame, such as a down or a place, rules the
            // move out, as a path could not express it. The kind is tested before the id because
            // key events are stored with id 0, which is also a finger's id.
            bool alone = true;
            for (size_t j = begin; j < end && alone; ++j)
                alone = j == i || _events[j].kind == Event::Key || _events[j].kind == Event::Screen ||
                        _events[j].id != e.id;
            if (!alone) continue;
            auto it = std::find_if(open.begin(), open.end(), [&](const auto& o) { return o.first == e.id; });
            // Only a move exactly one frame after the last one extends a path: moves in frames 5,
            // 6 and 8 give one path for 5 and 6 and a new one for 8.
            if (it != open.end() && _events[paths[static_cast<size_t>(it->second)].back()].frame == e.frame - 1) {
                paths[static_cast<size_t>(it->second)].push_back(i);
                pathOf[i] = it->second;
                continue;
            }
            const int index = static_cast<int>(paths.size());
            paths.push_back({i});
            pathOf[i] = index;
            if (it != open.end()) it->second = index;
            else open.emplace_back(e.id, index);
        }
        begin = end;
    }
    for (size_t i = 0; i < n; ++i) {
        const int p = pathOf[i];
        // A path of one point saves nothing and is written as an ordinary move.
        if (p < 0 || paths[static_cast<size_t>(p)].size() == 1) {
            AppendEvent(_eventsText, _events[i]);
            continue;
        }
        const std::vector<size_t>& path = paths[static_cast<size_t>(p)];
        if (path.front() != i) continue;  // written with its first move
        const Event& first = _events[i];
        if (!_eventsText.empty()) _eventsText += ",\n";
        _eventsText += "{\"at\": ";
        AppendTime(_eventsText, first.frame, first.atUs);
        _eventsText += ", \"pointer\": \"path\", \"id\": ";
        _eventsText += std::to_string(first.id);
        // Points on the sixteenth-of-a-pixel grid (as the window's input gives them) go as the
        // first point and then steps, in sixteenths; others as they are.
        auto onGrid = [](float v) {
            const float s = v * static_cast<float>(kGrid);
            // Below 2 to the 24th a float holds every whole number exactly, so the later rounding
            // loses nothing. 10.0625 gives 161 sixteenths and passes, while 10.1 does not.
            return std::fabs(s) < 16777216.0f && s == std::floor(s);
        };
        bool grid = true;
        for (size_t k : path) grid = grid && onGrid(_events[k].x) && onGrid(_events[k].y);
        if (grid) {
            _eventsText += ", \"grid\": " + std::to_string(kGrid) + ", \"dxy\": [";
            // Starting from zero makes the first pair the point itself and the rest differences:
            // (10, 20) and then (10.5, 20) are written as 160,320,8,0.
            long long px = 0, py = 0;
            for (size_t k = 0; k < path.size(); ++k) {
                const long long x = std::llround(_events[path[k]].x * kGrid), y = std::llround(_events[path[k]].y * kGrid);
                if (k) _eventsText += ',';
                _eventsText += std::to_string(x - px);
                _eventsText += ',';
                _eventsText += std::to_string(y - py);
                px = x;
                py = y;
            }
        } else {
            _eventsText += ", \"xy\": [";
            for (size_t k = 0; k < path.size(); ++k) {
                if (k) _eventsText += ',';
                AppendFloat(_eventsText, _events[path[k]].x);
                _eventsText += ',';
                AppendFloat(_eventsText, _events[path[k]].y);
            }
        }
        _eventsText += "]}";
    }
    _events.clear();
    // Only closed runs are written. The open one is still growing in Step, and writing it here
    // would count its steps twice.
    for (const auto& [us, count] : _runs) AppendRun(_stepsText, us, count);
    _runs.clear();
}

// May be called in the middle of a recording, and more than once. Held keys and the open run are
// added to copies, so the stored text stays free of these provisional ends.
std::string TapeRecorder::TapeJson() {
    Flush();
    std::string events = _eventsText;
    if (!_extraEvents.empty()) {
        if (!events.empty()) events += ",\n";
        events += _extraEvents;
    }
    // Keys still held last to the end of the tape.
    for (size_t k = 1; k < _prev.keys.size(); ++k)
        if (_prev.keys[k])
            AppendEvent(events, {Event::Key, static_cast<uint8_t>(k), 0, kNoEnd, _keyFrom[k], 0, _keyFromUs[k], 0, 0});
    std::string out;
    out.reserve(events.size() + _stepsText.size() + 64);
    out += '{';
    // At a fixed rate the fps value alone gives the timing, so step lengths are written only for
    // measured time.
    if (_fps > 0) {
        out += "\"fps\": ";
        out += std::to_string(_fps);
        out += ",\n";
    } else {
        std::string steps = _stepsText;
        if (_runCount > 0) AppendRun(steps, _runUs, _runCount);
        out += "\"steps\": [";
        out += steps;
        out += "],\n";
    }
    out += "\"events\": [\n";
    out += events;
    out += "\n]}\n";
    return out;
}

}  // namespace engine
