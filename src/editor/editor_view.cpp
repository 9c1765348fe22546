// The editor's window side: its panels, the handles and the mouse, drawn in the overlay's
// ImGui frame after each frame of the paused level.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>

#include "engine/core/camera.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/sky.h"
#include "engine/ui/rect_transform.h"
#include "src/editor/editor.h"

namespace editor {

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::Vector3;
using namespace detail;

namespace {

constexpr ImU32 kSelected = IM_COL32(255, 170, 40, 255);
constexpr ImU32 kHover = IM_COL32(255, 255, 255, 150);
constexpr ImU32 kAxisX = IM_COL32(235, 70, 60, 255);
constexpr ImU32 kAxisY = IM_COL32(90, 210, 80, 255);
constexpr ImU32 kRing = IM_COL32(80, 150, 255, 230);
constexpr ImU32 kScaleHandle = IM_COL32(250, 220, 60, 255);
// Lengths in screen pixels, shared by the hit tests in HandleMouse and the drawing in
// DrawViewport, so a handle is grabbed where it shows at any zoom.
constexpr float kArrow = 70, kRingRadius = 95;

// Projects a world point into ImGui's pixels, which count down from the top, while the camera
// counts up from the bottom: on a screen 1080 high, a camera y of 1000 becomes 80. Returns false,
// leaving `out` untouched, without a camera or when the point is not in front of it. The negated
// test also turns away a NaN depth.
bool ToScreen(const Vector3& world, ImVec2& out) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    const Vector3 s = cam->WorldToScreenPoint(world);
    if (!(s.z > 0)) return false;
    out = ImVec2(s.x, static_cast<float>(engine::Screen::height()) - s.y);
    return true;
}

float Distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Projects p onto the line through a and b and clamps to the ends. For p (5,3), a (0,0) and b
// (10,0), t is 50/100 = 0.5 and the distance 3. A segment of no length is treated as the point a,
// which avoids dividing by zero.
float DistanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return Distance(p, ImVec2(a.x + dx * t, a.y + dy * t));
}

float Round(float v, float step) { return SnapTo(v, step); }

// Takes the vector by value, so the caller's own stays as it was.
Vector3 Rounded(Vector3 v, float step) {
    for (int a = 0; a < 3; ++a) v[a] = Round(v[a], step);
    return v;
}

}  // namespace

// --- geometry of the file's objects ------------------------------------------------------

bool Editor::OwnBounds(const std::string& path, engine::Bounds& out) const {
    // Nothing is written to `out` until the end, so a false return leaves the caller's box alone.
    GameObject* g = Live(path);
    // Interface elements live on the screen, and the camera is where the view starts from.
    if (!g || g->GetComponent<engine::RectTransform>() || g->GetComponent<engine::Camera>()) return false;
    bool any = false;
    engine::Bounds b;
    // The first part replaces the box instead of growing it; otherwise the initial value of `b`
    // would be counted as part of the object.
    auto add = [&](const engine::Bounds& part) {
        if (!any) b = part;
        else {
            b.Encapsulate(part.min());
            b.Encapsulate(part.max());
        }
        any = true;
    };
    // A std::function because the walk calls itself for the children, which a plain lambda held in
    // `auto` cannot do by name.
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (&o != g) {
            // Another object of the file is picked on its own.
            auto it = _pathOf.find(&o);
            // The lookup is by raw address, so the path is also resolved back through Live: only
            // an entry that still leads to this very object ends the walk here.
            if (it != _pathOf.end() && Live(it->second) == &o) return;
        }
        // An inactive object ends its whole branch, since its children are not active in the
        // hierarchy either.
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components()) {
            if (!c->enabled()) continue;
            // The two casts are alternatives: a component adds its bounds once, as a renderer or
            // as a collider.
            if (auto* r = dynamic_cast<engine::MeshRenderer*>(c.get())) add(r->bounds());
            else if (auto* col = dynamic_cast<engine::Collider*>(c.get())) add(col->bounds());
        }
        for (engine::Transform* child : o.transform().children()) walk(child->gameObject());
    };
    walk(*g);
    if (!any) {
        // A marker (a start position, a mover's target) is picked by a small box at its place;
        // a group and the scene's light and sky are not in the way of clicks and boxes.
        if (!g->activeInHierarchy() || g->transform().childCount() > 0 || g->GetComponent<engine::Light>() ||
            g->GetComponent<engine::Sky>())
            return false;
        b = {g->transform().position(), Vector3(0.25f)};
    }
    out = b;
    return true;
}

// Projects the eight corners of the object's box and takes the smallest upright rectangle around
// them, in ImGui pixels. The hover frame, the selection frames and the box selection all rely on
// it.
bool Editor::ScreenRect(const std::string& path, float& x0, float& y0, float& x1, float& y1) const {
    engine::Bounds b;
    if (!OwnBounds(path, b)) return false;
    // Starts inside out, so the first corner sets all four sides.
    x0 = y0 = 1e30f;
    x1 = y1 = -1e30f;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the side on x, y and z: i = 5 (binary 101) gives +x, -y,
        // +z.
        const Vector3 c = b.center + Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1) * b.extents;
        ImVec2 s;
        // One corner behind the camera fails the whole object, as its projection would be
        // meaningless. Such an object gets no frame and cannot be box selected, though a ray may
        // still pick it.
        if (!ToScreen(c, s)) return false;
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    return true;
}

// Returns the path of the file object under a point in ImGui pixels, or an empty string. It casts
// a ray against every object's own bounds, so the test is on boxes, not on the exact shape of a
// mesh.
std::string Editor::PickAt(float x, float y) const {
    engine::Camera* cam = engine::Camera::main(_scene);
    if (!cam) return {};
    // Turns y back to the camera's count from the bottom, the reverse of ToScreen.
    const engine::Ray ray = cam->ScreenPointToRay({x, static_cast<float>(engine::Screen::height()) - y, 0});
    std::string best;
    float bestT = 1e30f, bestVolume = 1e30f;
    const Vector3 n = Forward();
    // The play plane's position along the view direction; the centre of each box is measured
    // against it below.
    const float plane = glm::dot(_focus, n);
    for (const auto& [path, ref] : _objects) {
        engine::Bounds b;
        float t;
        if (!OwnBounds(path, b)) continue;
        // Only pieces of the level, which reach the play plane: the scenery far behind it
        // (chosen in the Fields tree) would cover every empty spot a box selection starts on.
        const float reach = std::fabs(b.extents.x * n.x) + std::fabs(b.extents.z * n.z) + 1;
        // With the view along z and a half depth of 0.5, reach is 1.5: a box whose centre is 1.2
        // from the plane can be picked, one 20 behind it cannot.
        if (std::fabs(glm::dot(b.center, n) - plane) > reach || !RayBox(ray, b, t)) continue;
        // The nearest; of boxes the ray enters together, the smaller.
        const float volume = b.extents.x * b.extents.y * b.extents.z;
        // Entry distances within 0.05 count as equal. With a best of t = 10 and volume 8, a box at
        // t = 10.03 and volume 1 wins, so a small piece set into the face of a large block can
        // still be clicked.
        if (!(t < bestT - 0.05f || (t < bestT + 0.05f && volume < bestVolume))) continue;
        bestT = t;
        bestVolume = volume;
        best = path;
    }
    return best;
}

// Cuts the ray with the pair of planes on each axis and keeps the stretch inside all three. `t` is
// the distance to the entry point, in lengths of the ray's direction, and is written only on a
// hit.
bool Editor::RayBox(const engine::Ray& ray, const engine::Bounds& b, float& t) {
    // Starting at 0 leaves out boxes behind the origin, and gives t = 0 when the ray starts inside
    // the box.
    float t0 = 0, t1 = 1e30f;
    const Vector3 mn = b.min(), mx = b.max();
    for (int a = 0; a < 3; ++a) {
        const float o = ray.origin[a], d = ray.direction[a];
        // A ray parallel to these two planes never crosses them, so it either lies between them
        // all the way or misses. Handling it here also avoids dividing by almost zero.
        if (std::fabs(d) < 1e-8f) {
            if (o < mn[a] || o > mx[a]) return false;
            continue;
        }
        float n = (mn[a] - o) / d, f = (mx[a] - o) / d;
        // A negative direction meets the far plane first. Origin 5, direction -1 and a box from 1
        // to 3 give 4 and 2, swapped to enter at 2 and leave at 4.
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        // The stretch is empty once the latest entry lies past the earliest exit.
        if (t0 > t1) return false;
    }
    t = t0;
    return true;
}

// --- the overlay -------------------------------------------------------------------------

void Editor::Draw() {
    if (!_editing) return;
    // Input comes before drawing, so frames and handles show where this frame's drag has put the
    // pieces. The keys run before the mouse and therefore use the cursor position stored the frame
    // before.
    HandleKeys();
    HandleMouse();
    DrawViewport();
    DrawPanels();
}

void Editor::HandleKeys() {
    const ImGuiIO& io = ImGui::GetIO();
    // While a text field has the keyboard, typing must not delete, move or turn pieces.
    if (io.WantCaptureKeyboard) return;
    const bool ctrl = Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl);
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    auto down = [](KeyCode k) { return Input::GetKeyDown(k); };
    // Returns before the plain keys, which share letters: Ctrl+S must not also pan down, nor
    // Ctrl+G also toggle snapping.
    if (ctrl) {
        if (down(KeyCode::S)) Save();
        if (down(KeyCode::Z)) shift ? Redo() : Undo();
        if (down(KeyCode::Y)) Redo();
        if (down(KeyCode::D)) DuplicateSelection();
        if (down(KeyCode::G)) GroupSelection();
        return;
    }
    if (down(KeyCode::Delete) || down(KeyCode::Backspace)) DeleteSelection();
    // Drops everything pending at once: the armed palette piece, the reference being pointed and
    // the selection.
    if (down(KeyCode::Escape)) {
        _armed = -1;
        _picking.reset();
        _selection.clear();
    }
    if (down(KeyCode::G)) _snap = !_snap;
    // With the default grid of 0.25 an arrow key moves by 0.25, or by 1 with Shift; with snapping
    // off these are 0.05 and 0.2.
    const float step = (_snap ? _grid : 0.05f) * (shift ? 4 : 1);
    const Vector3 up(0, 1, 0);
    struct Nudge {
        KeyCode key;
        Vector3 by;
    };
    const Nudge nudges[] = {{KeyCode::LeftArrow, -Right()}, {KeyCode::RightArrow, Right()},
                            {KeyCode::UpArrow, up}, {KeyCode::DownArrow, -up}};
    for (const Nudge& n : nudges)
        if (down(n.key)) {
            // The arrows move the selection if there is one, otherwise the camera by whole units.
            if (!_selection.empty()) MoveSelection(n.by * step);
            else _focus += n.by * 1.0f;
        }
    // The camera: WASD pans, PageUp and PageDown zoom, [ and ] turn the view a quarter.
    const float pan = _distance * 0.02f;
    if (Input::GetKey(KeyCode::A)) _focus -= Right() * pan;
    if (Input::GetKey(KeyCode::D)) _focus += Right() * pan;
    if (Input::GetKey(KeyCode::W)) _focus += up * pan;
    if (Input::GetKey(KeyCode::S)) _focus -= up * pan;
    // The limits of 3 and 300 are the same for the wheel and the pinch in HandleMouse; change them
    // together.
    if (Input::GetKey(KeyCode::PageUp)) _distance = std::max(3.0f, _distance * 0.97f);
    if (Input::GetKey(KeyCode::PageDown)) _distance = std::min(300.0f, _distance / 0.97f);
    // Adds 270 instead of taking 90 away, because fmod keeps the sign: from 0 this gives 270, not
    // -90.
    if (down(KeyCode::LeftBracket)) _yaw = std::fmod(_yaw + 270, 360);
    if (down(KeyCode::RightBracket)) _yaw = std::fmod(_yaw + 90, 360);
    if (down(KeyCode::Q)) RotateSelection(15);
    if (down(KeyCode::E)) RotateSelection(-15);
    if (down(KeyCode::Minus)) ScaleSelection(0.8f);
    // 1.25 is the inverse of 0.8, so one press of each cancels out, apart from any rounding.
    if (down(KeyCode::Equals)) ScaleSelection(1.25f);
    if (down(KeyCode::F) && !_selection.empty())
        if (GameObject* g = Live(_selection[0])) _focus = g->transform().position();
    if (down(KeyCode::P)) {
        Vector3 at;
        if (PlanePoint(_mouseX, _mouseY, at)) PlayFrom(Snapped(at));
    }
    ApplyCamera();
}

// Runs a gesture over several frames. The press chooses what is dragged and stores the starting
// state, held frames preview the change on the built objects, and the release hands over to
// CommitDrag, which writes the document.
void Editor::HandleMouse() {
    const ImGuiIO& io = ImGui::GetIO();
    // The game's own mouse (pixels from the bottom left), which keeps moving while a button
    // is held; the panels take the events they want before the game sees them.
    const float screenH = static_cast<float>(engine::Screen::height());
    engine::Vector2 mp = Input::mousePosition();
    bool pressed = Input::GetMouseButtonDown(0), held = Input::GetMouseButton(0);
    // On a touch screen one finger is the pointer: a tap selects, a drag moves.
    if (Input::touchCount() == 1) {
        const engine::Touch& t = Input::GetTouch(0);
        mp = t.position;
        pressed = t.phase == engine::TouchPhase::Began;
        held = t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Canceled;
    }
    _mouseX = mp.x;
    // From here on the pointer is in ImGui's pixels, counted from the top, as PickAt, PlanePoint
    // and the handles expect.
    _mouseY = screenH - mp.y;
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    // A drag under way goes on when the cursor crosses a panel; otherwise it would stick there
    // until the cursor came back.
    const bool free = !io.WantCaptureMouse || _drag != Drag::None;

    // Two fingers pan and pinch.
    if (Input::touchCount() == 2) {
        const engine::Touch& a = Input::GetTouch(0);
        const engine::Touch& b = Input::GetTouch(1);
        const engine::Vector2 d = (a.deltaPosition + b.deltaPosition) * 0.5f;
        const float now = glm::length(a.position - b.position);
        const float before = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
        engine::Camera* cam = engine::Camera::main(_scene);
        // World units per pixel at the focus: the height in view is 2 * distance * tan(half the
        // field of view), and dividing degrees by 360 halves the angle as well. At distance 15, 60
        // degrees and 1080 pixels that is 17.32 / 1080, about 0.016.
        const float perPixel = cam ? 2 * _distance * std::tan(cam->verticalFieldOfView() * 3.14159265f / 360) /
                                         static_cast<float>(engine::Screen::height())
                                   : 0.02f;
        // The focus moves against the fingers, so the level follows them.
        _focus -= Right() * (d.x * perPixel) + Vector3(0, d.y * perPixel, 0);
        // Fingers spread from 100 to 200 pixels halve the distance. Below 10 pixels the ratio
        // would jump wildly or divide by zero, so it is left out.
        if (before > 10 && now > 10) _distance = std::clamp(_distance * before / now, 3.0f, 300.0f);
        _drag = Drag::None;
        ApplyCamera();
        return;
    }
    if (!free) return;
    // One notch multiplies by 0.85, so 15 becomes 12.75; a notch the other way divides by it.
    if (io.MouseWheel != 0) _distance = std::clamp(_distance * std::pow(0.85f, io.MouseWheel), 3.0f, 300.0f);
    if (Input::GetMouseButton(1) || Input::GetMouseButton(2)) {
        engine::Camera* cam = engine::Camera::main(_scene);
        const float perPixel = cam ? 2 * _distance * std::tan(cam->verticalFieldOfView() * 3.14159265f / 360) / screenH
                                   : 0.02f;
        const engine::Vector2 d = Input::mousePositionDelta();
        _focus -= Right() * (d.x * perPixel) + Vector3(0, d.y * perPixel, 0);
    }
    // Applied before the picking below, so that rays and projections use this frame's view.
    ApplyCamera();

    const ImVec2 mouse(_mouseX, _mouseY);
    if (pressed && !io.WantCaptureMouse) {
        _pressX = mouse.x;
        _pressY = mouse.y;
        _dragMoved = false;
        // A move is measured from this point on the play plane, not from the object's centre, so a
        // piece does not jump to the cursor when grabbed.
        PlanePoint(mouse.x, mouse.y, _pressWorld);
        // Pointing a reference comes before placing and selecting, so the click on the target
        // leaves the selection alone; the reference belongs to its first object. One click ends
        // it, hit or miss.
        if (_picking) {
            const std::string target = PickAt(mouse.x, mouse.y);
            if (!target.empty() && !_selection.empty())
                SetReference(_selection[0], _picking->type, _picking->nth, _picking->field, target);
            _picking.reset();
            return;
        }
        if (_armed >= 0 && _armed < static_cast<int>(_palette.size())) {
            Vector3 at;
            if (PlanePoint(mouse.x, mouse.y, at)) Place(_palette[static_cast<size_t>(_armed)], at);
            // Shift keeps the piece armed, to place several in a row.
            if (!shift) _armed = -1;
            return;
        }
        // A handle of the selected object?
        _drag = Drag::None;
        // Handles are tested before objects, so they can be grabbed even where another piece lies
        // under them.
        if (!_selection.empty())
            if (GameObject* g = Live(_selection[0])) {
                ImVec2 c;
                if (ToScreen(g->transform().position(), c)) {
                    const ImVec2 xEnd(c.x + kArrow, c.y), yEnd(c.x, c.y - kArrow), sq(c.x + kArrow * 0.7f, c.y - kArrow * 0.7f);
                    // The order decides overlaps. The scale square sits 49 pixels right and up,
                    // about 69 from the centre and so inside the ring at 95. A press at (40, -3)
                    // from the centre is far from the square, 3 from the x arrow and 40 from the
                    // centre, so it drags along x. The arrows leave out the first 12 pixels to
                    // give the centre square room.
                    if (Distance(mouse, sq) < 9) _drag = Drag::Scale;
                    else if (DistanceToSegment(mouse, c, xEnd) < 7 && Distance(mouse, c) > 12) _drag = Drag::AlongX;
                    else if (DistanceToSegment(mouse, c, yEnd) < 7 && Distance(mouse, c) > 12) _drag = Drag::AlongY;
                    else if (Distance(mouse, c) < 10) _drag = Drag::Free;
                    else if (std::fabs(Distance(mouse, c) - kRingRadius) < 6) _drag = Drag::Rotate;
                }
            }
        if (_drag == Drag::None) {
            const std::string hit = PickAt(mouse.x, mouse.y);
            if (!hit.empty()) {
                const bool selected = std::find(_selection.begin(), _selection.end(), hit) != _selection.end();
                // Shift toggles the clicked object and starts no drag.
                if (shift) {
                    if (selected) std::erase(_selection, hit);
                    else _selection.push_back(hit);
                } else if (!selected) {
                    // An unselected piece becomes the whole selection and can be dragged with the
                    // same press.
                    _selection = {hit};
                } else {
                    // The clicked one leads (its handles show).
                    std::erase(_selection, hit);
                    _selection.insert(_selection.begin(), hit);
                }
                _drag = shift ? Drag::None : Drag::Free;
            } else {
                // With Shift the selection is kept, and the box adds to it.
                if (!shift) _selection.clear();
                _drag = Drag::Box;
            }
        }
        // Taken after the selection is settled. Each held frame computes from these starting
        // values rather than from the last frame, so rounding to the grid does not build up.
        // Positions and rotations are in world space, scales are local.
        _dragStart.clear();
        _rotStart.clear();
        _scaleStart.clear();
        for (const std::string& p : _selection)
            if (GameObject* g = Live(p)) {
                _dragStart.emplace_back(p, g->transform().position());
                _rotStart.emplace_back(p, g->transform().rotation());
                _scaleStart.emplace_back(p, g->transform().localScale());
            }
        return;
    }
    if (_drag == Drag::None) return;
    if (held) {
        // Up to 3 pixels of jitter still count as a click, and CommitDrag then writes nothing.
        // Once passed, the flag stays set, so a piece can be dragged back to where it began.
        if (Distance(mouse, ImVec2(_pressX, _pressY)) > 3) _dragMoved = true;
        if (!_dragMoved || _dragStart.empty()) return;
        Vector3 now;
        if (!PlanePoint(mouse.x, mouse.y, now)) return;
        ImVec2 c;
        GameObject* lead = Live(_dragStart[0].first);
        if (_drag == Drag::Free || _drag == Drag::AlongX || _drag == Drag::AlongY) {
            const Vector3 delta = now - _pressWorld;
            // Splits the movement into the plane's two axes; any part along the view direction is
            // dropped, so the depth is kept.
            float du = glm::dot(delta, Right()), dv = delta.y;
            if (_drag == Drag::AlongX) dv = 0;
            if (_drag == Drag::AlongY) du = 0;
            const Vector3 leadStart = _dragStart[0].second;
            // Only the leading piece is snapped; the others take the same offset and keep their
            // spacing. With a grid of 0.25, a leader at x = 1 dragged by 0.6 lands on 1.5, and a
            // piece at 3.1 goes to 3.6 even though that is off the grid.
            const Vector3 leadTo = _snap ? Snapped(leadStart + Right() * du + Vector3(0, dv, 0))
                                         : leadStart + Right() * du + Vector3(0, dv, 0);
            const Vector3 offset = leadTo - leadStart;
            for (auto& [p, start] : _dragStart)
                if (GameObject* g = Live(p)) g->transform().SetPosition(start + offset);
        } else if (_drag == Drag::Rotate && lead && ToScreen(lead->transform().position(), c)) {
            // Angles around the leader's centre on screen, y negated because pixels count down.
            // Pressing to the right of the centre and dragging straight above it gives 90 degrees.
            const float a0 = std::atan2(-(_pressY - c.y), _pressX - c.x), a1 = std::atan2(-(mouse.y - c.y), mouse.x - c.x);
            float degrees = (a1 - a0) * 180 / 3.14159265f;
            if (_snap) degrees = Round(degrees, 15);
            // Multiplied from the left, the turn is about the view axis in world space, whatever
            // way the piece already faces. Positions are not touched, so each piece turns about
            // its own origin.
            for (auto& [p, q] : _rotStart)
                if (GameObject* g = Live(p)) g->transform().SetRotation(engine::math::AngleAxis(degrees, Forward()) * q);
        } else if (_drag == Drag::Scale && lead && ToScreen(lead->transform().position(), c)) {
            // The factor is the ratio of the distances from the centre: pressed at 70 pixels and
            // dragged to 140, it is 2. The floors prevent a division by zero and a scale of
            // nothing.
            const float d0 = std::max(1.0f, Distance(ImVec2(_pressX, _pressY), c));
            const float factor = std::max(0.05f, Distance(mouse, c) / d0);
            // Looking along x, the horizontal axis of the play plane is z, so that one is scaled
            // in place of x.
            const bool side = std::fabs(Forward().x) > 0.5f;
            for (auto& [p, s0] : _scaleStart)
                if (GameObject* g = Live(p)) {
                    Vector3 s = s0;
                    (side ? s.z : s.x) *= factor;
                    s.y *= factor;
                    // Rounds all three axes, the depth included, and keeps at least one grid step:
                    // at a grid of 0.25, a scale of 0.05 becomes 0.25 and not 0.
                    if (_snap)
                        for (int a = 0; a < 3; ++a) s[a] = std::max(_grid, Round(s[a], _grid));
                    g->transform().SetLocalScale(s);
                }
        }
        return;
    }
    // Reached with a drag active and the button neither newly pressed nor held, which is the
    // release.
    CommitDrag();
}

// Ends the gesture. A box adds to the selection and leaves the document alone; the other drags
// copy what the preview left on the built objects into the document.
void Editor::CommitDrag() {
    const Drag drag = std::exchange(_drag, Drag::None);
    if (!_dragMoved) return;
    if (drag == Drag::Box) {
        // The box may be dragged in any direction, so its corners are put in order first.
        const float x0 = std::min(_pressX, _mouseX), x1 = std::max(_pressX, _mouseX);
        const float y0 = std::min(_pressY, _mouseY), y1 = std::max(_pressY, _mouseY);
        for (const auto& [path, ref] : _objects) {
            // Left, top, right and bottom of the object on screen, in that order.
            float a, b, c, d;
            if (!ScreenRect(path, a, b, c, d)) continue;
            // Boxes wholly inside the rectangle.
            if (a >= x0 && c <= x1 && b >= y0 && d <= y1 &&
                std::find(_selection.begin(), _selection.end(), path) == _selection.end())
                _selection.push_back(path);
        }
        return;
    }
    const char* name = drag == Drag::Rotate ? "Rotate" : drag == Drag::Scale ? "Scale" : "Move";
    // One batch around all the pieces, named for the undo step, so a drag of many is undone as
    // one.
    _doc.BeginBatch(name);
    for (auto& [p, start] : _dragStart) {
        GameObject* g = Live(p);
        if (!g) continue;
        engine::Transform& t = g->transform();
        if (drag == Drag::Rotate) {
            // Rounding can turn 359.9996 into 360, which is written as 0.
            Vector3 e = Rounded(t.localEulerAngles(), 0.001f);
            for (int a = 0; a < 3; ++a)
                if (e[a] >= 360) e[a] -= 360;
            _doc.Rotate(p, e);
        } else if (drag == Drag::Scale) {
            _doc.Scale(p, Rounded(t.localScale(), 0.0001f));
        } else {
            // The drag worked with world positions, but the document gets local ones, relative to
            // the object's parent.
            _doc.Move(p, Rounded(t.localPosition(), 0.0001f));
        }
    }
    _doc.EndBatch();
    // Called once after the batch is closed, not for each piece.
    Changed();
}

void Editor::DrawViewport() {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());

    // The grid on the play plane: whole units, and the snapping step when close enough.
    Vector3 a, b;
    // The screen's top left and bottom right corners, carried onto the play plane, give the part
    // of the grid in view. If either misses the plane, no grid is drawn.
    if (_snap && PlanePoint(0, 0, a) && PlanePoint(w, h, b)) {
        const Vector3 r = Right();
        const float u0 = std::min(glm::dot(a, r), glm::dot(b, r)), u1 = std::max(glm::dot(a, r), glm::dot(b, r));
        const float v0 = std::min(a.y, b.y), v1 = std::max(a.y, b.y);
        // Adding this much of the view direction to a point built from right and up puts it on the
        // plane through the focus.
        const float depth = glm::dot(_focus, Forward());
        const float step = _distance < 9 ? _grid : 1;
        // Keeps a fine step or a wide view from drawing hundreds of lines: 20 units at a step of
        // 0.05 make 400, and the grid is left out.
        if ((u1 - u0) / step < 400 && (v1 - v0) / step < 400) {
            // Starts on a multiple of the step, so the lines stay fixed in the world while the
            // camera pans: from 3.3 at step 1 the first is at 3. Lines on whole units are drawn
            // brighter.
            for (float u = std::floor(u0 / step) * step; u <= u1; u += step) {
                ImVec2 s0, s1;
                if (ToScreen(r * u + Vector3(0, v0, 0) + Forward() * depth, s0) &&
                    ToScreen(r * u + Vector3(0, v1, 0) + Forward() * depth, s1))
                    dl->AddLine(s0, s1, std::fabs(std::fmod(u, 1.0f)) < 1e-3f ? IM_COL32(255, 255, 255, 38) : IM_COL32(255, 255, 255, 16));
            }
            for (float v = std::floor(v0 / step) * step; v <= v1; v += step) {
                ImVec2 s0, s1;
                if (ToScreen(r * u0 + Vector3(0, v, 0) + Forward() * depth, s0) &&
                    ToScreen(r * u1 + Vector3(0, v, 0) + Forward() * depth, s1))
                    dl->AddLine(s0, s1, std::fabs(std::fmod(v, 1.0f)) < 1e-3f ? IM_COL32(255, 255, 255, 38) : IM_COL32(255, 255, 255, 16));
            }
        }
    }

    // No hover frame during a drag or with a piece armed, when a click would not select what it
    // shows.
    if (!io.WantCaptureMouse && _drag == Drag::None && _armed < 0) {
        const std::string hover = PickAt(_mouseX, _mouseY);
        float x0, y0, x1, y1;
        if (!hover.empty() && ScreenRect(hover, x0, y0, x1, y1)) {
            dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), kHover, 0, 0, 1);
            if (GameObject* g = Live(hover)) dl->AddText(ImVec2(x0, y0 - 16), kHover, g->name().c_str());
        }
    }
    for (const std::string& p : _selection) {
        float x0, y0, x1, y1;
        if (ScreenRect(p, x0, y0, x1, y1)) dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), kSelected, 0, 0, 2);
    }
    // Handles of the leading selected object: arrows along the plane's axes, a square to
    // move freely, a ring to turn, a corner to scale.
    if (!_selection.empty())
        if (GameObject* g = Live(_selection[0])) {
            ImVec2 c;
            if (ToScreen(g->transform().position(), c)) {
                // These shapes must agree with the hit tests in HandleMouse: the same centre,
                // lengths and position of the scale square.
                dl->AddCircle(c, kRingRadius, kRing, 64, 2);
                dl->AddLine(c, ImVec2(c.x + kArrow, c.y), kAxisX, 3);
                dl->AddTriangleFilled(ImVec2(c.x + kArrow + 12, c.y), ImVec2(c.x + kArrow, c.y - 6), ImVec2(c.x + kArrow, c.y + 6), kAxisX);
                dl->AddLine(c, ImVec2(c.x, c.y - kArrow), kAxisY, 3);
                dl->AddTriangleFilled(ImVec2(c.x, c.y - kArrow - 12), ImVec2(c.x - 6, c.y - kArrow), ImVec2(c.x + 6, c.y - kArrow), kAxisY);
                const ImVec2 sq(c.x + kArrow * 0.7f, c.y - kArrow * 0.7f);
                dl->AddRectFilled(ImVec2(sq.x - 6, sq.y - 6), ImVec2(sq.x + 6, sq.y + 6), kScaleHandle);
                dl->AddRectFilled(ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), IM_COL32(255, 255, 255, 220));
            }
        }
    if (_drag == Drag::Box && _dragMoved)
        dl->AddRect(ImVec2(_pressX, _pressY), ImVec2(_mouseX, _mouseY), IM_COL32(120, 200, 255, 255), 0, 0, 1.5f);
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    if (_armed >= 0 && _armed < static_cast<int>(_palette.size())) {
        Vector3 at;
        ImVec2 s;
        // The cross marks the snapped point, not the cursor itself.
        if (PlanePoint(_mouseX, _mouseY, at) && ToScreen(Snapped(at), s)) {
            fg->AddLine(ImVec2(s.x - 10, s.y), ImVec2(s.x + 10, s.y), IM_COL32(255, 255, 255, 255), 2);
            fg->AddLine(ImVec2(s.x, s.y - 10), ImVec2(s.x, s.y + 10), IM_COL32(255, 255, 255, 255), 2);
            fg->AddText(ImVec2(s.x + 12, s.y + 4), IM_COL32(255, 255, 255, 255),
                        ("place " + _palette[static_cast<size_t>(_armed)].name).c_str());
        }
    }
    if (_picking)
        fg->AddText(ImVec2(_mouseX + 14, _mouseY + 10), IM_COL32(255, 230, 90, 255),
                    ("click the object " + _picking->label + " should name").c_str());
}

// Lists the references that can be pointed on one object, nested records and lists included. Type,
// number and field path together are what SetReference needs to find the field again after the
// click.
std::vector<Editor::RefSlot> Editor::ReferenceSlots(const std::string& path) const {
    std::vector<RefSlot> out;
    GameObject* g = Live(path);
    if (!g) return out;
    for (const auto& c : g->components()) {
        const engine::TypeInfo* t = c->type();
        if (!t || t->hidden) continue;
        std::vector<const engine::FieldInfo*> fields;
        t->AllFields(fields);
        std::vector<std::pair<std::string, engine::Object*>> refs;
        for (const engine::FieldInfo* f : fields)
            if (f->designer) CollectRefs(*f->type, f->Get(static_cast<engine::Object*>(c.get())), f->name, refs);
        for (auto& [field, target] : refs)
            out.push_back({t->name + "." + field, t->name, NthOfType(*g, c.get()), field, Label(target)});
    }
    return out;
}

void Editor::DrawPanels() {
    const ImGuiIO& io = ImGui::GetIO();
    const float w = io.DisplaySize.x, h = io.DisplaySize.y;
    // The file, the mode and the commands.
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    // A fixed first size, so the panel shows from its first frame (headless screenshots too).
    ImGui::SetNextWindowSize(ImVec2(300, 230), ImGuiCond_FirstUseEver);
    // ImGui takes the window's identity from what follows "###", so the changing path and star do
    // not make it a new window that loses its place and size.
    const std::string title = _doc.path() + (_doc.dirty() ? " *" : "") + "###editor";
    if (ImGui::Begin(title.c_str())) {
        ImGui::TextDisabled("%s", _doc.dirty() ? "unsaved edits (Ctrl+S saves)" : "saved");
        if (ImGui::Button("Play (F3)")) RequestEdit(false);
        ImGui::SameLine();
        if (ImGui::Button("Save")) Save();
        ImGui::SameLine();
        ImGui::BeginDisabled(_doc.undoCount() == 0);
        if (ImGui::Button("Undo")) Undo();
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(_doc.redoCount() == 0);
        if (ImGui::Button("Redo")) Redo();
        ImGui::EndDisabled();
        ImGui::Checkbox("snap to grid (G)", &_snap);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        ImGui::DragFloat("##grid", &_grid, 0.05f, 0.05f, 4, "%.2f");
        // The range of the drag field does not hold for a typed number, and a step of zero would
        // break the division by the step in DrawViewport.
        _grid = std::max(0.05f, _grid);
        if (!_selection.empty()) {
            GameObject* g = Live(_selection[0]);
            ImGui::Separator();
            // Falls back to the path when the file object has no built object at the moment.
            ImGui::Text("%s%s", g ? g->name().c_str() : _selection[0].c_str(),
                        _selection.size() > 1 ? (" and " + std::to_string(_selection.size() - 1) + " more").c_str() : "");
            if (ImGui::Button("Duplicate")) DuplicateSelection();
            ImGui::SameLine();
            if (ImGui::Button("Delete")) DeleteSelection();
            ImGui::SameLine();
            if (ImGui::Button("Group")) GroupSelection();
        }
        if (!_status.empty()) {
            ImGui::Separator();
            ImGui::PushTextWrapPos(0);
            ImGui::TextColored(ImVec4(1, 0.85f, 0.5f, 1), "%s", _status.c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::PushTextWrapPos(0);
        ImGui::TextDisabled("Wheel zooms, right drag pans, Q/E turn, -/= scale, P plays from the cursor, Ctrl+Z/Y undo/redo");
        ImGui::PopTextWrapPos();
    }
    // ImGui wants End for every Begin, even when Begin returns false for a collapsed window, so it
    // stands outside the if.
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(10, std::max(250.0f, h * 0.36f)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, std::min(340.0f, h - std::max(250.0f, h * 0.36f) - 10)), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Palette")) {
        std::string group;
        for (size_t i = 0; i < _palette.size(); ++i) {
            const PaletteEntry& e = _palette[i];
            // A heading appears whenever the group differs from the entry before, so the pieces of
            // a group must stand together in the palette or its heading repeats.
            if (e.group != group) {
                group = e.group;
                ImGui::Separator();
                ImGui::TextDisabled("%s", group.c_str());
            } else {
                ImGui::SameLine();
                // Starts a new row when fewer than 90 pixels are left on this one.
                if (ImGui::GetContentRegionAvail().x < 90) ImGui::NewLine();
            }
            // Read before the button, which may change `_armed`; the style push and pop must both
            // see the same value to stay balanced.
            const bool armed = _armed == static_cast<int>(i);
            if (armed) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.9f, 0.55f, 0.15f, 1));
            // A second click on the armed piece disarms it.
            if (ImGui::Button(e.name.c_str())) _armed = armed ? -1 : static_cast<int>(i);
            if (armed) ImGui::PopStyleColor();
        }
    }
    ImGui::End();

    // The level lint, each line selecting its object.
    ImGui::SetNextWindowPos(ImVec2(320, h - 120), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(std::max(300.0f, w - 320 - 440), 110), ImGuiCond_FirstUseEver);
    const std::string lintTitle = "Level check (" + std::to_string(_findings.size()) + ")###lint";
    if (ImGui::Begin(lintTitle.c_str())) {
        if (_findings.empty()) ImGui::TextDisabled("Nothing to report.");
        for (size_t i = 0; i < _findings.size(); ++i) {
            // The index serves as the identity, since two findings may have the same text.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(_findings[i].c_str())) SelectFinding(i);
            ImGui::PopID();
        }
    }
    ImGui::End();

    // Fields of the selected object, and its references with a way to point them.
    GameObject* lead = _selection.empty() ? nullptr : Live(_selection[0]);
    // Keeps the inspector's tree and the editor's selection in step. `_inspected` is the
    // inspector's choice as last seen here: if it has changed, the person clicked in the tree and
    // the selection follows; if not, the inspector follows the selection. Without that memory the
    // two could not be told apart.
    if (_inspector.selected() != _inspected) {
        // Chosen in the tree: select what the file holds.
        if (GameObject* chosen = _inspector.selected()) {
            const std::string p = PathOf(chosen);
            if (!p.empty()) _selection = {p};
        }
        _inspected = _inspector.selected();
    } else if (lead && PathOf(_inspector.selected()) != _selection[0]) {
        _inspector.Select(lead);
        _inspected = lead;
    }
    // Set every frame, so the inspector stays at the right edge when the window is resized.
    _inspector.left = w - 430;
    _inspector.top = 10;
    _inspector.width = 420;
    _inspector.height = std::min(h - 200, 520.0f);
    _inspector.treeWidth = 140;
    _inspector.visible = true;
    // A click in the tree during this call is noticed by the comparison above in the next frame.
    _inspector.Draw(_scene);

    if (lead) {
        const std::vector<RefSlot> slots = ReferenceSlots(_selection[0]);
        if (!slots.empty()) {
            ImGui::SetNextWindowPos(ImVec2(w - 430, h - 180), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(420, 170), ImGuiCond_FirstUseEver);
            if (ImGui::Begin("References")) {
                for (size_t i = 0; i < slots.size(); ++i) {
                    ImGui::PushID(static_cast<int>(i));
                    // The label identifies the slot being pointed, because the list is built anew
                    // each frame. Its button then cancels instead of starting over.
                    const bool active = _picking && _picking->label == slots[i].label;
                    if (ImGui::SmallButton(active ? "click..." : "Pick")) {
                        if (active) _picking.reset();
                        else _picking = slots[i];
                    }
                    ImGui::SameLine();
                    ImGui::Text("%s: %s", slots[i].label.c_str(), slots[i].current.c_str());
                    ImGui::PopID();
                }
            }
            ImGui::End();
        }
    }
}

}  // namespace editor
