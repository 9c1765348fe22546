/*
 * Paints trigger volumes, script target lines and script labels over a running scene. Static
 * initialisation registers a callback with the engine's overlay, which reads the toggle key and
 * calls Draw while g_visible is set. Draw visits the active objects: colliders go through KindOf
 * and ColourOf to DrawShape, then enabled scripts resolve their command targets into lines and get
 * a text from Label. Projector turns world points into pixels for all three. g_visible is the only
 * state that changes between frames; the camera, draw list and font are fetched again on each
 * Draw.
 */
#include "src/scripting/trigger_overlay.h"

#include <imgui.h>

#include <array>
#include <cstdlib>
#include <glm/geometric.hpp>

#include "engine/core/camera.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/overlay.h"
#include "engine/ui/rect_transform.h"
#include "src/level/checkpoint.h"
#include "src/level/hazards.h"
#include "src/motor/edge.h"
#include "src/motor/rope.h"
#include "src/motor/turn.h"
#include "src/scripting/executable.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// Only the first character of the variable counts: unset, empty or starting with 0 begins hidden,
// while any other text, even "false", begins shown.
bool g_visible = [] {
    const char* v = std::getenv("PLATFORMER_TRIGGER_OVERLAY");
    return v && *v && *v != '0';
}();

// Registered once for the process: F2 toggles, and the overlay draws while shown.
const int g_handle = engine::Overlay::Add(
    [](engine::Scene& scene) {
        // The key is read even while the overlay is hidden, or it could not be brought back.
        // Toggling before the test makes a press take effect in the same callback.
        if (engine::Input::GetKeyDown(engine::KeyCode::F2)) g_visible = !g_visible;
        if (g_visible) TriggerOverlay::Draw(scene);
    },
    50);

// Other leaves the switch for the final return, which also catches a value outside the enum. That
// grey has alpha 160 instead of 255, so unclassified volumes stand back behind the known kinds.
ImU32 ColourOf(TriggerKind kind) {
    switch (kind) {
        case TriggerKind::Script: return IM_COL32(255, 220, 40, 255);
        case TriggerKind::Ledge: return IM_COL32(60, 220, 255, 255);
        case TriggerKind::Rope: return IM_COL32(255, 140, 30, 255);
        case TriggerKind::Turn: return IM_COL32(230, 80, 255, 255);
        case TriggerKind::Hazard: return IM_COL32(255, 50, 50, 255);
        case TriggerKind::Checkpoint: return IM_COL32(60, 230, 90, 255);
        case TriggerKind::Other: break;
    }
    return IM_COL32(200, 200, 200, 160);
}

template <class E> std::string EnumName(E value) {
    const engine::ValueType& t = engine::ValueTypeOf<E>();
    // A value with no registered member is printed as its number, so a label still shows something
    // for it.
    if (const engine::EnumMember* m = t.FindMember(static_cast<int64_t>(value))) return m->name;
    return std::to_string(static_cast<int64_t>(value));
}

std::string TargetText(const TargetDesc& d) {
    std::string s;
    switch (d.Target) {
        // Object may refer to nothing, so the reference is tested before its name is read.
        case Target::Specific: s = d.Object.get() ? d.Object->name() : "nothing"; break;
        case Target::Tag: s.append("tag ").append(d.Tag); break;
        case Target::Find: s.append("'").append(d.Name).append("'"); break;
        default: s = EnumName(d.Target); break;
    }
    return s;
}

std::string ConditionText(const ConditionDesc& c) {
    std::string s = c.Not ? "not " : "";
    s.append(EnumName(c.Condition)).append(" ");
    switch (c.Condition) {
        case Condition::HasTag: s.append(c.Tag); break;
        case Condition::HasInventory:
            s.append(c.Item.Name).append(" x").append(std::to_string(c.Item.Count));
            // The holder is named only when it is not Other: "HasInventory key x1" alone, but
            // "HasInventory key x1 on tag Player" for a tag target.
            if (c.Target.Target != Target::Other) s.append(" on ").append(TargetText(c.Target));
            break;
        case Condition::IsInCycleState: s.append(EnumName(c.CycleState)).append(" of ").append(TargetText(c.Target)); break;
        // Compared with Target's Object whatever the Target kind says.
        case Condition::IsObject: s.append(c.Target.Object.get() ? c.Target.Object->name() : "nothing"); break;
        default: s.append(TargetText(c.Target)); break;
    }
    return s;
}

// World points to overlay pixels (y down) through the main camera; false behind the camera.
struct Projector {
    const engine::Camera& camera;
    float height;
    bool operator()(const Vector3& world, ImVec2& out) const {
        const Vector3 p = camera.WorldToScreenPoint(world);
        // A rejected point leaves out unwritten, so callers must test the result before using it.
        if (p.z <= camera.nearClipPlane) return false;
        // Screen points count y upwards and the draw list counts it downwards: with a height of
        // 720, y 700 becomes 20.
        out = ImVec2(p.x, height - p.y);
        return true;
    }
};

// A segment is drawn only if both ends project. One that crosses the near plane is dropped whole,
// not clipped.
void Line(ImDrawList& dl, const Projector& project, const Vector3& a, const Vector3& b, ImU32 colour, float width) {
    ImVec2 pa, pb;
    if (project(a, pa) && project(b, pb)) dl.AddLine(pa, pb, colour, width);
}

// A ring of `radius` around `centre` in the plane of the unit vectors u and v (object space).
void Ring(ImDrawList& dl, const Projector& project, const engine::Transform& t, const Vector3& centre, const Vector3& u,
          const Vector3& v, float radius, ImU32 colour, float from = 0, float to = 6.2831853f) {
    constexpr int kSegments = 20;
    // Points are placed in object space and then transformed, so the ring follows the object's
    // rotation and scale. This one is the start of the arc, which is why the loop begins at 1.
    Vector3 previous = t.TransformPoint(centre + radius * (std::cos(from) * u + std::sin(from) * v));
    for (int i = 1; i <= kSegments; ++i) {
        // With 20 segments a full circle advances 18 degrees a step and a half ring 9.
        const float a = from + (to - from) * static_cast<float>(i) / kSegments;
        const Vector3 next = t.TransformPoint(centre + radius * (std::cos(a) * u + std::sin(a) * v));
        Line(dl, project, previous, next, colour, 1.5f);
        previous = next;
    }
}

void DrawShape(ImDrawList& dl, const Projector& project, const engine::Collider& collider, ImU32 colour) {
    const engine::Transform& t = collider.transform();
    const engine::Collider::Shape s = collider.LocalShape();
    switch (s.kind) {
        case engine::Collider::ShapeKind::Box:
        // A wedge is outlined by the full box of its center and size, without its slanted face.
        case engine::Collider::ShapeKind::Wedge: {
            std::array<Vector3, 8> c;
            for (int i = 0; i < 8; ++i) {
                // The three bits of i choose the side on x, y and z: corner 5 (binary 101) is +x,
                // -y, +z.
                const Vector3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
                c[static_cast<size_t>(i)] = t.TransformPoint(s.center + sign * s.size);
            }
            // Two corners share an edge when their indices differ in one bit. Drawing only from
            // the corner where that bit is clear gives the 12 edges once each: corner 0 joins 1, 2
            // and 4, and corner 7 starts none.
            for (int i = 0; i < 8; ++i)
                for (int bit : {1, 2, 4})
                    if (!(i & bit)) Line(dl, project, c[static_cast<size_t>(i)], c[static_cast<size_t>(i | bit)], colour, 1.5f);
            break;
        }
        case engine::Collider::ShapeKind::Sphere:
            Ring(dl, project, t, s.center, {1, 0, 0}, {0, 1, 0}, s.radius, colour);
            Ring(dl, project, t, s.center, {0, 0, 1}, {0, 1, 0}, s.radius, colour);
            Ring(dl, project, t, s.center, {1, 0, 0}, {0, 0, 1}, s.radius, colour);
            break;
        case engine::Collider::ShapeKind::Capsule: {
            Vector3 axis(0), u(0), v(0);
            // direction indexes the vector, so it must be 0, 1 or 2. The other two axes follow by
            // wrapping: for 1 (y), u is z and v is x.
            axis[s.direction] = 1;
            u[(s.direction + 1) % 3] = 1;
            v[(s.direction + 2) % 3] = 1;
            // The height includes both caps, so half reaches from the center to a cap's centre:
            // height 2 and radius 0.5 give 0.5. A capsule shorter than its diameter is clamped to
            // 0 and drawn as a sphere.
            const float half = std::max(0.0f, s.height * 0.5f - s.radius);
            const Vector3 top = s.center + axis * half, bottom = s.center - axis * half;
            Ring(dl, project, t, top, u, v, s.radius, colour);
            Ring(dl, project, t, bottom, u, v, s.radius, colour);
            for (const Vector3& side : {u, -u, v, -v})
                Line(dl, project, t.TransformPoint(top + side * s.radius), t.TransformPoint(bottom + side * s.radius), colour, 1.5f);
            // The end caps: half rings over each end, in two planes.
            Ring(dl, project, t, top, u, axis, s.radius, colour, 0, 3.1415927f);
            Ring(dl, project, t, top, v, axis, s.radius, colour, 0, 3.1415927f);
            // From 0 to pi the sine is not negative, so the arc bulges toward its second vector;
            // the negated axis turns the lower caps outward.
            Ring(dl, project, t, bottom, u, -axis, s.radius, colour, 0, 3.1415927f);
            Ring(dl, project, t, bottom, v, -axis, s.radius, colour, 0, 3.1415927f);
            break;
        }
    }
}

// Where a script's line starts: the middle of its trigger volume, or its object.
Vector3 ScriptPoint(const GameObject& g) {
    if (const auto* collider = g.GetComponent<engine::Collider>()) return collider->bounds().center;
    return g.transform().position();
}

}  // namespace

bool TriggerOverlay::visible() { return g_visible && g_handle != 0; }
void TriggerOverlay::SetVisible(bool visible) { g_visible = visible; }

// The first match wins, so the order of the tests is a priority: an object with both an Executable
// and an Edge counts as Script.
TriggerKind TriggerOverlay::KindOf(const engine::Collider& trigger) {
    const GameObject& g = trigger.gameObject();
    if (g.GetComponent<Executable>()) return TriggerKind::Script;
    if (g.GetComponent<Edge>()) return TriggerKind::Ledge;
    if (g.GetComponent<Rope>()) return TriggerKind::Rope;
    if (g.GetComponent<Turn>()) return TriggerKind::Turn;
    if (g.GetComponent<FallTrigger>() || g.GetComponent<DeathTrigger>() || g.GetComponent<OnTriggerAction>() ||
        g.GetComponent<checkSafeZone>() || g.GetComponent<TriggerUIImage>() || g.GetComponent<OnTriggerEnterPlayer>() ||
        g.GetComponent<Truck>())
        return TriggerKind::Hazard;
    if (g.GetComponent<CheckPoint>() || g.GetComponent<CheckPointTrigger>()) return TriggerKind::Checkpoint;
    return TriggerKind::Other;
}

std::string TriggerOverlay::Label(const Executable& script) {
    std::string s = script.type()->name;
    for (size_t i = 0; i < script.Conditions.size(); ++i) {
        // The separator goes before its condition, so none trails at the end, and a script without
        // conditions is labelled by its type name alone.
        s.append(i == 0 ? ": " : script.AnyCondition ? " or " : " and ");
        s.append(ConditionText(script.Conditions[i]));
    }
    return s;
}

void TriggerOverlay::Draw(engine::Scene& scene) {
    const engine::Camera* camera = engine::Camera::main(scene);
    // This must come before the draw list is fetched and the camera dereferenced: ImGui's draw
    // lists need an open frame, and a scene may have no main camera.
    if (!engine::Overlay::frameOpen() || !camera) return;
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    const float height = static_cast<float>(engine::Screen::height());
    const Projector project{*camera, height};
    ImFont* font = engine::Overlay::Font(16);
    ObjectList targets;

    scene.ForEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        // Walking the components, not asking for a single collider, outlines all the enabled
        // triggers on an object. Shapes come first so that this object's lines and label are
        // painted over them.
        for (const auto& c : g.components()) {
            const auto* collider = dynamic_cast<const engine::Collider*>(c.get());
            if (!collider || !collider->isTrigger || !collider->enabled()) continue;
            DrawShape(dl, project, *collider, ColourOf(KindOf(*collider)));
        }
        for (const auto& c : g.components()) {
            const auto* script = dynamic_cast<const Executable*>(c.get());
            if (!script || !script->enabled()) continue;
            const Vector3 from = ScriptPoint(g);
            // Scripts off the screen draw neither lines nor labels, which would only cross it.
            ImVec2 start;
            // start is written only when the projection succeeds, so project has to stay first in
            // this chain.
            const bool onScreen = project(from, start) && start.x >= 0 && start.y >= 0 &&
                                  start.x <= static_cast<float>(engine::Screen::width()) && start.y <= height;
            for (const CommandDesc& command : script->Commands) {
                for (const TargetDesc* d : {&command.Object, &command.Target}) {
                    if (d->Target == Target::Other || d->Target == Target::Actor || d->Target == Target::None) continue;
                    // A Find that depends on the actor has the same limit as an Actor target:
                    // there is no actor outside a run.
                    if (d->Target == Target::Find && d->FindTarget == FindTarget::Actor) continue;
                    d->Get(&g, nullptr, {}, targets);
                    for (const engine::Ref<GameObject>& r : targets) {
                        const GameObject* o = r.get();
                        if (!o || !onScreen) continue;
                        ImVec2 end;
                        // A UI element's position is already in screen pixels, so it skips the
                        // camera and only has its y flipped.
                        if (const auto* rect = o->GetComponent<engine::RectTransform>()) {
                            const engine::Vector2 p = rect->position();
                            end = ImVec2(p.x, height - p.y);
                        } else if (!project(o->transform().position(), end)) {
                            // A target behind the camera gets neither line nor dot, even though
                            // the script itself is on screen.
                            continue;
                        }
                        dl.AddLine(start, end, IM_COL32(255, 240, 120, 200), 2.0f);
                        dl.AddCircleFilled(end, 4, IM_COL32(255, 240, 120, 230));
                    }
                }
            }
            if (onScreen && font) {
                const std::string label = Label(*script);
                // A wrap width of 0 and a huge maximum width measure the label as one unbroken
                // line.
                const ImVec2 size = font->CalcTextSizeA(16, 1e6f, 0, label.c_str());
                // Centres the label with its bottom 40 pixels above the script's point: a 100 by
                // 16 text for a point at (400, 300) starts at (350, 244).
                const ImVec2 at(start.x - size.x * 0.5f, start.y - size.y - 40);
                // The dark plate extends 4 pixels sideways and 2 vertically beyond the text, and
                // must be added before it to lie underneath.
                dl.AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + size.x + 4, at.y + size.y + 2), IM_COL32(0, 0, 0, 170), 4);
                dl.AddText(font, 16, at, IM_COL32(255, 230, 90, 255), label.c_str());
            }
        }
    });
}
