/*
 * Loads a level file and lists, as lines of text, set-ups that would do nothing or misbehave in
 * play. CheckSceneFile first moves the process onto private data, then loads the scene and passes
 * it to CheckScripts, which builds a Checker and runs it. The Checker's constructor gathers what
 * the checks look up: objects, tags, component types, what may be switched on and the climber's
 * size. Run then walks the components again and sends each to the check for its kind, which adds
 * its findings through report. Targets known only during play are skipped or tested loosely.
 */
#include "src/scripting/scene_check.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "engine/animation/animator.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/event_list.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/analytics.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/camera/platformer_camera.h"
#include "src/level/checkpoint.h"
#include "src/hud/move_towards_ui.h"
#include "src/level/cycle.h"
#include "src/level/move_towards.h"
#include "src/motor/edge.h"
#include "src/motor/motor.h"
#include "src/scripting/executable.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// Level data stores commands as numbers, so a value outside the enum can arrive here; it is shown
// as "?" instead of failing.
const char* Name(Command c) {
    const engine::ValueType& t = engine::ValueTypeOf<Command>();
    if (const engine::EnumMember* m = t.FindMember(static_cast<int64_t>(c))) return m->name.c_str();
    return "?";
}

// For these three an Object that names nothing is no finding, and their object list stays empty in
// checkCommand.
bool UsesObject(Command c) { return c != Command::Wait && c != Command::Zoom && c != Command::Sound; }
// Only these two are reported when their Target names nothing; for other commands an empty Target
// passes without a finding.
bool NeedsTarget(Command c) { return c == Command::Attack || c == Command::MoveTo; }

// The component a command acts on; objects of its list without one are skipped.
const char* ComponentActedOn(Command c) {
    switch (c) {
        case Command::Cycle:
        case Command::CycleTargetToggle: return "Cycle";
        case Command::AddInventory:
        case Command::RemoveInventory: return "CharacterInventory";
        case Command::Attack:
        case Command::CalmDown: return "AIController";
        case Command::Health: return "CharacterHealth";
        case Command::SpeedUp: return "CharacterMotor";
        case Command::AnimatorBool:
        case Command::AnimatorFloat:
        case Command::AnimatorInteger:
        case Command::AnimatorTrigger:
        case Command::AnimatorState:
        case Command::AnimatorStart:
        case Command::AnimatorStop: return "Animator";
        // Null tells checkCommand that there is no component to look for on the objects.
        default: return nullptr;
    }
}

// Whether a description can only be resolved while the level runs.
bool DependsOnRun(const TargetDesc& d) {
    // Self is not among these: it is the script's own object and known before play. A Find counts
    // only when its search starts from the actor.
    if (d.Target == Target::Actor || d.Target == Target::Other) return true;
    return d.Target == Target::Find && d.FindTarget == FindTarget::Actor;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed since tolower is undefined for negative char values, which bytes outside
    // ASCII can give.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// False for zero, for negative values and for NaN.
bool Positive(float v) { return v > 0; }

// Distance from a point to an axis-aligned box.
float Distance(const engine::Bounds& b, const Vector3& p) {
    // Clamping gives the box's nearest point to p; for a point inside that is p itself, so the
    // distance is 0.
    const Vector3 q = glm::clamp(p, b.min(), b.max());
    return glm::length(p - q);
}

// Whether an upright capsule standing at `feet` overlaps a box (sampled along its axis).
bool CapsuleTouches(const engine::Bounds& box, const Vector3& feet, float height, float radius) {
    for (int i = 0; i <= 8; ++i) {
        // Nine points from the centre of the lower cap to that of the upper one. With height 1.8
        // and radius 0.3 they run from 0.3 to 1.5 above the feet in steps of 0.15. A distance of
        // exactly the radius does not count as touching.
        const float y = radius + (height - 2 * radius) * static_cast<float>(i) / 8.0f;
        if (Distance(box, feet + Vector3(0, y, 0)) < radius) return true;
    }
    return false;
}

// The measurements of the characters that climb: the player's, else the first character's,
// else the character prefab's.
struct Climber {
    float height = 1.8f;
    float radius = 0.3f;
    float edgeHeight = -0.12f;
};

// Holds plain pointers into the scene and references to the caller's file name and result list, so
// all of these must outlive it and the scene must not lose objects meanwhile. The constructor has
// to finish its indexes before Run, because a check of the first object may depend on an Enable
// command in the last one.
class Checker {
public:
    Checker(engine::Scene& scene, const std::string& file, std::vector<std::string>& out)
        : _scene(scene), _file(file), _out(out) {
        _scene.ForEachObject([&](GameObject& g) {
            _all.push_back(&g);
            _tags.insert(g.tag());
            for (const auto& c : g.components()) _componentTypes.insert(c->type());
        });
        for (GameObject* g : _all)
            for (const auto& c : g->components()) {
                // A script is kept out of the general walk below: its references also serve
                // commands such as Disable, so only the Object of an Enable command counts as a
                // way to become active.
                if (auto* script = dynamic_cast<Executable*>(c.get())) {
                    // Objects that some script's Enable command names.
                    for (const CommandDesc& cmd : script->Commands)
                        if (cmd.Command == Command::Enable) noteEnabled(cmd.Object);
                } else if (c->type()) {
                    // Objects that another component may switch on: those its references and
                    // event bindings name.
                    noteSwitchedOn(*c->type(), static_cast<engine::Object*>(c.get()));
                }
            }
        // Comes after the first pass because it searches _all.
        findClimber();
    }

    void Run() {
        for (GameObject* g : _all)
            for (const auto& c : g->components()) {
                if (auto* script = dynamic_cast<Executable*>(c.get())) checkScript(*g, *script);
                if (auto* cycle = dynamic_cast<Cycle*>(c.get())) checkCycle(*g, *cycle);
                if (auto* manager = dynamic_cast<CheckPointManager*>(c.get())) checkCheckpoints(*manager);
                if (auto* edge = dynamic_cast<Edge*>(c.get())) checkEdge(*g, *edge);
                // The main camera is looked up for each mover, so every mover in a level without
                // one gets a finding of its own.
                if ((dynamic_cast<MoveTowards*>(c.get()) || dynamic_cast<MoveTowardsUI*>(c.get())) && !mainCamera())
                    report(*g, c->type()->name,
                           "moves only with a main camera, but no camera of the scene is tagged \"MainCamera\"",
                           "tag the scene's camera \"MainCamera\"");
            }
    }

private:
    // --- what may become active -----------------------------------------------------------

    void noteEnabled(const TargetDesc& d) {
        // Tags and names are stored unresolved and matched later in mayBecomeActive. A Find is
        // noted by name alone, wherever its search would start, which makes the test more
        // generous. Self, Actor and Other note nothing.
        if (d.Target == Target::Specific && d.Object.get()) _enabled.insert(d.Object.get());
        if (d.Target == Target::Tag) _enabledTags.insert(d.Tag);
        if (d.Target == Target::Find) _enabledNames.insert(d.Name);
    }

    void noteSwitchedOn(const engine::TypeInfo& type, engine::Object* object) {
        // AllFields collects the type's fields, and only those marked designer are followed,
        // starting at depth 0.
        std::vector<const engine::FieldInfo*> fields;
        type.AllFields(fields);
        for (const engine::FieldInfo* f : fields)
            if (f->designer) noteValue(*f->type, f->Get(object), 0);
    }

    // Descends through records and lists to the references and event bindings inside them. For a
    // list of records that each hold a reference, the list is depth 0, a record 1 and the
    // reference 2.
    void noteValue(const engine::ValueType& v, void* value, int depth) {
        // The depth limit ends the descent for deeply nested types; values at depth 0 to 8 are
        // still looked at.
        if (!value || depth > 8) return;
        switch (v.kind) {
            case engine::ValueKind::Ref:
                // Only a reference to a game object counts as a possible switch; one to a
                // component does not.
                if (v.refGameObject)
                    if (auto* g = dynamic_cast<GameObject*>(v.refGet(value))) _enabled.insert(g);
                break;
            // Here the method name decides: a binding to SetActive marks its target, while
            // bindings to other methods mark nothing.
            case engine::ValueKind::Event:
                for (const engine::EventBinding& b : static_cast<engine::EventList*>(value)->bindings)
                    if (auto* g = dynamic_cast<GameObject*>(b.target.get()))
                        if (b.method == "SetActive") _enabled.insert(g);
                break;
            case engine::ValueKind::Record:
                for (const engine::FieldInfo& f : v.fields) noteValue(*f.type, f.Get(value), depth + 1);
                break;
            case engine::ValueKind::List:
                for (size_t i = 0, n = v.listSize(value); i < n; ++i)
                    noteValue(*v.element, v.listAt(value, i), depth + 1);
                break;
            default: break;
        }
    }

    // An object is active only if its parents are too, so each inactive link up to the root must
    // have something that may switch it on. An active lamp below an inactive room that nothing
    // enables gives false. The answer is deliberately "may": whether the enabling script ever runs
    // is not examined.
    bool mayBecomeActive(const GameObject& g) const {
        for (const engine::Transform* t = &g.transform(); t; t = t->parent()) {
            const GameObject& o = t->gameObject();
            if (o.activeSelf()) continue;
            if (_enabled.count(&o) || _enabledTags.count(o.tag()) || _enabledNames.count(o.name())) continue;
            return false;
        }
        return true;
    }

    // --- reporting ------------------------------------------------------------------------

    void report(const GameObject& g, const std::string& where, const std::string& what, const std::string& todo) {
        // Produces "file: object path: where: what; what to do". The last part is a suggestion, so
        // callers pass both texts without the separator.
        _out.push_back(_file + ": " + g.path() + ": " + where + ": " + what + "; " + todo);
    }

    // The objects a description names when the level starts; Tag lookups also count objects
    // that are still inactive, since scripts may enable them first.
    std::vector<GameObject*> resolve(const TargetDesc& d, GameObject& self) const {
        // The result is empty when nothing matches, and callers treat that as a finding. An empty
        // Tag matches nothing instead of being compared with untagged objects.
        std::vector<GameObject*> out;
        if (d.Target == Target::Tag) {
            if (!d.Tag.empty())
                for (GameObject* g : _all)
                    if (g->CompareTag(d.Tag)) out.push_back(g);
            return out;
        }
        // Other is passed as null and the actor list as empty, so descriptions that need either
        // must be filtered out with DependsOnRun beforehand; otherwise they would look like
        // mistakes.
        for (const engine::Ref<GameObject>& r : d.Get(&self, nullptr, {}))
            if (GameObject* g = r.get()) out.push_back(g);
        return out;
    }

    // What to do about a description that names nothing.
    std::string nothingHint(const TargetDesc& d) const {
        if (d.Target == Target::Tag) {
            if (d.Tag.empty()) return "set its Tag";
            // A tag that differs only in case is the likeliest slip: for "player" in a scene that
            // uses "Player" the hint names the latter.
            for (const std::string& t : _tags)
                if (SameIgnoringCase(t, d.Tag)) return "no object carries the tag \"" + d.Tag + "\"; did you mean \"" + t + "\"?";
            return "no object carries the tag \"" + d.Tag + "\"; tag the objects meant or fix the spelling";
        }
        if (d.Target == Target::Find) {
            // An object with exactly this name is passed over: it exists but lies outside the
            // search roots, so a spelling hint would mislead. The general text below then points
            // to FindTarget as well.
            for (GameObject* g : _all)
                if (SameIgnoringCase(g->name(), d.Name) && g->name() != d.Name)
                    return "no child is called \"" + d.Name + "\"; did you mean \"" + g->name() + "\"?";
            return "no child below its roots is called \"" + d.Name + "\"; fix the Name or the FindTarget";
        }
        if (d.Target == Target::Specific) return "set its Object to the object meant";
        if (d.Target == Target::None) return "choose the objects it names";
        return "aim it at an object of the scene";
    }

    void checkReference(GameObject& g, const std::string& where, const TargetDesc& d) {
        GameObject* o = d.Object.get();
        // Only a Specific target names one fixed object; for the other kinds this says nothing. An
        // unset Object is left to the check for empty lists.
        if (d.Target == Target::Specific && o && !mayBecomeActive(*o))
            report(g, where, "refers to '" + o->path() + "', which is never active",
                   "make it active in the scene, or switch it on with an Enable command first");
    }

    // Walks up the base types, so a component derived from the named type counts. A null entry in
    // the set ends the inner loop at once.
    bool hasComponentType(std::string_view name) const {
        for (const engine::TypeInfo* t : _componentTypes)
            for (const engine::TypeInfo* b = t; b; b = b->Base())
                if (b->name == name) return true;
        return false;
    }

    // The same test by name for a single object, again including base types.
    static bool carries(const GameObject& g, std::string_view type) {
        for (const auto& c : g.components())
            for (const engine::TypeInfo* b = c->type(); b; b = b->Base())
                if (b->name == type) return true;
        return false;
    }

    // For each object of the list without the component: one finding. Tag lists name many
    // objects at once, so there only a list in which none carries it is reported.
    void checkCarries(GameObject& g, const std::string& where, const TargetDesc& d,
                      const std::vector<GameObject*>& objects, const char* type, const std::string& verb) {
        if (d.Target == Target::Tag) {
            // An empty list is passed over here because checkCommand and checkCondition have
            // already reported it as resolving to nothing.
            if (objects.empty() || std::any_of(objects.begin(), objects.end(), [&](GameObject* o) { return carries(*o, type); }))
                return;
            report(g, where, verb + " a " + type + ", but no object tagged \"" + d.Tag + "\" has one",
                   std::string("add a ") + type + " to them or aim it at objects that have one");
            return;
        }
        for (GameObject* o : objects)
            if (!carries(*o, type))
                report(g, where, verb + " a " + type + " on '" + o->path() + "', which has none",
                       std::string("add a ") + type + " to it or aim it at an object that has one");
    }

    // --- scripts --------------------------------------------------------------------------

    void checkScript(GameObject& g, const Executable& script) {
        // Findings name the script by its type and the entry by its index from 0, so the third
        // command of an OnEnter that enables something reads "OnEnter.Commands[2] (Enable)".
        const std::string kind = script.type()->name;
        checkTriggerVolume(g, script, kind);
        for (size_t i = 0; i < script.Conditions.size(); ++i)
            checkCondition(g, script.Conditions[i], kind + ".Conditions[" + std::to_string(i) + "]");
        for (size_t i = 0; i < script.Commands.size(); ++i) {
            const CommandDesc& c = script.Commands[i];
            const std::string where = kind + ".Commands[" + std::to_string(i) + "] (" + Name(c.Command) + ")";
            checkCommand(g, script, c, where);
        }
    }

    void checkTriggerVolume(GameObject& g, const Executable& script, const std::string& kind) {
        const bool needsVolume = dynamic_cast<const OnEnter*>(&script) || dynamic_cast<const OnLeave*>(&script) ||
                                 dynamic_cast<const OnAction*>(&script);
        // The remaining kinds are set off by messages or calls and need no collider.
        if (!needsVolume) return;
        std::vector<engine::Collider*> colliders;
        g.GetComponents(colliders);
        bool solid = false;
        for (engine::Collider* c : colliders) {
            // One trigger among the object's colliders is enough, even beside solid ones. "solid"
            // therefore only matters when the loop ends without finding any, where it chooses
            // between the two findings below.
            if (c->isTrigger) return;
            solid = true;
        }
        // A body's trigger volumes on its children report to the body's object too.
        if (g.GetComponent<engine::Rigidbody>()) {
            std::vector<engine::Collider*> below;
            // The flag includes inactive children, as a script may enable them later. The test of
            // attachedRigidbody leaves out volumes of a child with a body of its own, because
            // those report to that child.
            g.GetComponentsInChildren(below, true);
            for (engine::Collider* c : below)
                if (c->isTrigger && c->attachedRigidbody() == g.GetComponent<engine::Rigidbody>()) return;
        }
        if (solid)
            report(g, kind, "its collider is solid, so nothing ever enters it and the script never runs",
                   "set the collider's isTrigger to true, or put the script on a trigger volume of its own");
        else
            report(g, kind, "its object has no collider, so nothing ever enters it and the script never runs",
                   "add a BoxCollider with isTrigger true to the script's object");
    }

    // HasTag and IsObject are settled in the switch and return before Target is resolved. The
    // other conditions go on to the checks of Target, and two of them also need a certain
    // component on the objects tested.
    void checkCondition(GameObject& g, const ConditionDesc& c, const std::string& where) {
        switch (c.Condition) {
            case Condition::HasTag:
                // Looks for exactly this tag among all objects, inactive ones included. Only when
                // that fails is the case ignored, to offer the spelling the scene uses.
                if (_tags.count(c.Tag)) return;
                for (const std::string& t : _tags)
                    if (SameIgnoringCase(t, c.Tag)) {
                        report(g, where, "tests the tag \"" + c.Tag + "\", which no object carries",
                               "tags are compared exactly: write \"" + t + "\"");
                        return;
                    }
                report(g, where, "tests the tag \"" + c.Tag + "\", which no object carries",
                       "write the tag as the object carries it");
                return;
            case Condition::IsObject:
                // Reads Target.Object directly, whichever kind of Target is chosen.
                if (!c.Target.Object.get())
                    report(g, where, "compares with no object", "set Target.Object to the object meant");
                return;
            default: break;
        }
        const char* needed = c.Condition == Condition::HasInventory     ? "CharacterInventory"
                             : c.Condition == Condition::IsInCycleState ? "Cycle"
                                                                        : nullptr;
        // Who will be tested is not known yet, so the most that can be said is whether any object
        // of the scene has the component. With one present anywhere, no finding is made.
        if (DependsOnRun(c.Target)) {
            if (needed && !hasComponentType(needed))
                report(g, where, std::string("tests a ") + needed + ", but no object of the scene has one",
                       std::string("add a ") + needed + " to the objects it is meant for");
            return;
        }
        const std::vector<GameObject*> objects = resolve(c.Target, g);
        if (objects.empty()) {
            report(g, where, "Target resolves to nothing, so the condition never holds", nothingHint(c.Target));
            // With no objects left, the checks below would have nothing to look at, and one
            // finding is enough.
            return;
        }
        if (needed) checkCarries(g, where, c.Target, objects, needed, "tests");
        checkReference(g, where + ".Target", c.Target);
    }

    void checkCommand(GameObject& g, const Executable& script, const CommandDesc& c, const std::string& where) {
        // Stays empty for commands that use no object and for those whose object is known only in
        // play; the loops over it below then do nothing, which is why they need no test of their
        // own.
        std::vector<GameObject*> objects;
        if (UsesObject(c.Command) && !DependsOnRun(c.Object)) {
            objects = resolve(c.Object, g);
            if (objects.empty()) report(g, where, "Object resolves to nothing", nothingHint(c.Object));
        }
        if (NeedsTarget(c.Command) && !DependsOnRun(c.Target) && resolve(c.Target, g).empty())
            report(g, where, "Target resolves to nothing", nothingHint(c.Target));
        // A clone's template is usually kept inactive: only its copies play.
        if (c.Command != Command::Clone) checkReference(g, where + ".Object", c.Object);
        checkReference(g, where + ".Target", c.Target);
        if (const char* type = ComponentActedOn(c.Command)) checkCarries(g, where, c.Object, objects, type, "acts on");
        // The command will set the cycle looping whatever its Target is in the scene, so its
        // durations are tested here as well as in checkCycle, which looks only at cycles that loop
        // from the start.
        if (c.Command == Command::Cycle && c.CycleTarget == CycleTarget::Loop)
            for (GameObject* o : objects)
                if (const Cycle* cycle = o->GetComponent<Cycle>(); cycle && !movesWhenLooping(*cycle))
                    report(g, where, "sets '" + o->path() + "' looping, but all its durations are 0, so it stops",
                           "give its ForwardDuration or BackwardDuration a positive value");
        // The message is looked for in all registered component types, not just those on the
        // objects named, so this catches misspelt names but not a message sent to an object that
        // ignores it.
        if (c.Command == Command::Custom && !someTypeHandles(c.Name))
            report(g, where, "no component type handles the message \"" + c.Name + "\"",
                   "name a message a component handles (see docs/components.md)");
        if (c.Command == Command::MoveTo || c.Command == Command::Zoom) checkMainCamera(g, where, c.Command);
        // Limited to action scripts, since these are the ones a character's motor keeps listed
        // while it stands in the volume.
        if (c.Command == Command::Disable && dynamic_cast<const OnAction*>(&script)) checkSelfDisable(g, script, c, where);
        checkAnimator(g, where, c, objects);
    }

    // The object of the camera that movers and Zoom need, if the scene has one.
    const GameObject* mainCamera() const {
        // Takes the first object that has the tag, a Camera component and a chance to be active. A
        // camera that nothing can switch on is treated as if it were missing.
        for (GameObject* o : _all)
            if (o->CompareTag("MainCamera") && o->GetComponent<engine::Camera>() && mayBecomeActive(*o)) return o;
        return nullptr;
    }

    void checkMainCamera(GameObject& g, const std::string& where, Command command) {
        const GameObject* camera = mainCamera();
        if (!camera) {
            report(g, where, "needs the main camera, but no camera of the scene is tagged \"MainCamera\"",
                   "tag the scene's camera \"MainCamera\"");
        } else if (command == Command::Zoom && !camera->GetComponent<PlatformerCamera>()) {
            // MoveTo is content with any main camera; Zoom needs a PlatformerCamera on it as well.
            report(g, where, "zooms the main camera '" + camera->path() + "', which has no PlatformerCamera",
                   "add a PlatformerCamera to the main camera");
        }
    }

    // An action script that switches its own volume off while the player stands in it leaves
    // the character's action (and its prompt) pointing at it.
    void checkSelfDisable(GameObject& g, const Executable& script, const CommandDesc& c, const std::string& where) {
        // Besides Self, a Specific object counts if it is the script's object or one of its
        // ancestors, because switching off a parent takes its children with it. The other kinds of
        // target are not examined and give no warning.
        bool self = c.Object.Target == Target::Self;
        if (c.Object.Target == Target::Specific)
            if (const GameObject* o = c.Object.Object.get())
                for (const engine::Transform* t = &g.transform(); t; t = t->parent())
                    if (&t->gameObject() == o) self = true;
        if (!self) return;
        // The guard must be the plain condition on Self; a negated one does not silence the
        // warning.
        for (const ConditionDesc& cond : script.Conditions)
            if (cond.Condition == Condition::IsEnabled && !cond.Not && cond.Target.Target == Target::Self) return;
        report(g, where,
               "warning: switches its own object off while the player stands in it, so the action prompt stays for "
               "ever",
               "guard the script with the condition IsEnabled on Self (it then stops offering the action once off)");
    }

    void checkAnimator(GameObject& g, const std::string& where, const CommandDesc& c,
                       const std::vector<GameObject*>& objects) {
        engine::AnimatorParameterType wanted;
        switch (c.Command) {
            case Command::AnimatorBool: wanted = engine::AnimatorParameterType::Bool; break;
            case Command::AnimatorFloat:
            // An integer command is matched against a Float parameter too, so both numeric
            // commands accept the same parameters.
            case Command::AnimatorInteger: wanted = engine::AnimatorParameterType::Float; break;
            case Command::AnimatorTrigger: wanted = engine::AnimatorParameterType::Trigger; break;
            // This value is never compared: a state is looked up in its layer and the loop
            // continues before parameter types matter.
            case Command::AnimatorState: wanted = engine::AnimatorParameterType::Float; break;
            default: return;
        }
        for (GameObject* o : objects) {
            const engine::Animator* animator = o->GetComponent<engine::Animator>();
            const engine::AnimatorController* ctrl = animator ? animator->Controller() : nullptr;
            // Without an Animator or a loaded controller there are no names to compare with. A
            // missing Animator is the business of checkCarries.
            if (!ctrl) continue;
            const std::string controller = "'" + animator->controller + "'";
            if (c.Command == Command::AnimatorState) {
                const int layer = c.IntegerOrLayer;
                // The layer must be proved valid before FindState is given it. With two layers, 0
                // and 1 pass while 2 and -1 are reported.
                if (layer < 0 || layer >= static_cast<int>(ctrl->layers.size())) {
                    report(g, where, controller + " has no layer " + std::to_string(layer),
                           "use a layer from 0 to " + std::to_string(ctrl->layers.size() - 1));
                } else if (ctrl->FindState(layer, c.Name) < 0) {
                    report(g, where, controller + " has no state \"" + c.Name + "\" in layer " + std::to_string(layer),
                           "name a state of that layer");
                }
                continue;
            }
            const int p = ctrl->FindParameter(c.Name);
            // A negative index means not found and has to be handled before the cast to size_t,
            // which would turn it into a huge index.
            if (p < 0) {
                report(g, where, controller + " has no parameter \"" + c.Name + "\"", "name one of its parameters");
            } else if (ctrl->parameters[static_cast<size_t>(p)].type != wanted) {
                report(g, where, controller + "'s parameter \"" + c.Name + "\" is of another type",
                       "use the command of the parameter's type");
            }
        }
    }

    // Goes through the whole type registry, so a type counts even when no object of this scene
    // carries it.
    static bool someTypeHandles(std::string_view message) {
        for (const engine::TypeInfo* t : engine::TypeRegistry::Get().All())
            for (const engine::MessageInfo& m : t->messages)
                if (m.name == message) return true;
        return false;
    }

    // --- level objects ----------------------------------------------------------------------

    static bool movesWhenLooping(const Cycle& c) {
        // A positive pause is enough to count: with only HomePauseDuration at 1 the cycle is not
        // reported.
        return Positive(c.ForwardDuration) || Positive(c.BackwardDuration) || Positive(c.HomePauseDuration) ||
               Positive(c.OutPauseDuration);
    }

    void checkCycle(GameObject& g, const Cycle& c) {
        if (c.Target == CycleTarget::Loop && !movesWhenLooping(c))
            report(g, "Cycle", "loops, but all its durations are 0, so it switches itself off",
                   "give its ForwardDuration or BackwardDuration a positive value");
    }

    void checkCheckpoints(const CheckPointManager& manager) {
        std::vector<CheckPointTrigger*> triggers;
        // The flag includes inactive triggers, so checkpoints that are enabled later are examined
        // too.
        _scene.FindObjectsOfType(triggers, true);
        for (const CheckPointProblem& p : manager.Problems(triggers)) {
            // A problem without an object of its own is put down to the manager, which also
            // decides the component name shown.
            const GameObject& at = p.object ? *p.object : manager.gameObject();
            // The problem's text carries its advice after the last "; ". "A; B; C" becomes the
            // finding "A; B" and the advice "C", with 2 skipping the separator; report joins them
            // again. A text without a separator gets a general advice.
            const size_t cut = p.text.rfind("; ");
            const bool own = &at == &manager.gameObject();
            const std::string what = cut == std::string::npos ? p.text : p.text.substr(0, cut);
            const std::string todo = cut == std::string::npos ? std::string("check the checkpoints") : p.text.substr(cut + 2);
            report(at, own ? "CheckPointManager" : "CheckPointTrigger", what, todo);
        }
    }

    void findClimber() {
        const CharacterMotor* motor = nullptr;
        for (GameObject* g : _all)
            if (const CharacterMotor* m = g->GetComponent<CharacterMotor>()) {
                // The first motor found is kept as a fallback, and one tagged Player replaces it
                // and ends the search.
                if (!motor || g->CompareTag("Player")) motor = m;
                if (g->CompareTag("Player")) break;
            }
        // Without a character the defaults of Climber stay in force.
        if (!motor) return;
        _climber.edgeHeight = motor->Climbing.EdgeHeight;
        if (const auto* capsule = motor->GetComponent<engine::CapsuleCollider>()) {
            const engine::Bounds b = capsule->bounds();
            // Extents are half sizes: 0.9 gives a height of 1.8. A zero extent keeps the default,
            // so the climb is never computed with an empty body. The radius comes from the
            // narrower horizontal side.
            if (b.extents.y > 0) _climber.height = b.extents.y * 2;
            const float r = std::min(b.extents.x, b.extents.z);
            if (r > 0) _climber.radius = r;
        }
    }

    // The climb over a ledge lifts the character 1.6 heights and carries it one unit over the
    // lip, while its capsule stays in the ledge's volume: leaving the volume ends the climb.
    // It must end with the feet at the top and a floor under them, and the end of the full
    // climb must be free.
    void checkEdge(GameObject& g, const Edge&) {
        // Plays the climb through with geometry alone: finds where the capsule leaves the volume,
        // looks for a floor there, then tests the room at the end of the full climb. It stops at
        // the first finding, so an edge yields at most one.
        const engine::BoxCollider* box = g.GetComponent<engine::BoxCollider>();
        if (!box) {
            report(g, "Edge", "has no BoxCollider, so no character can catch it", "add a BoxCollider with isTrigger true");
            return;
        }
        if (!mayBecomeActive(g)) return;
        const engine::Bounds volume = box->bounds();
        const float top = volume.max().y;
        // The object's right axis is the direction over the lip. Flattened and normalized, it
        // makes the sideways part of the climb exactly one unit even for a tilted ledge.
        Vector3 over = g.transform().right();
        over.y = 0;
        // A right axis that points straight up or down leaves no direction to climb in. Written as
        // a negation, the test also leaves on NaN, before normalize divides by the length.
        if (!(glm::length(over) > 0.01f)) return;
        over = glm::normalize(over);
        const float h = _climber.height, r = _climber.radius;
        const Vector3 p = g.transform().position();
        // The feet of the hanging character: with the default sizes they are 0.12 + 1.8 = 1.92
        // below the top. The full climb adds 1.6 * 1.8 = 2.88, which ends 0.96 above it.
        const Vector3 start(p.x, top + _climber.edgeHeight - h, p.z);
        const Vector3 climb = over + Vector3(0, 1.6f * h, 0);
        // Remains 1 if the capsule still touches the volume at the last step, so the full climb is
        // then taken as the point of release.
        float released = 1;
        for (int i = 1; i <= 100; ++i) {
            // Steps of one hundredth of the climb, so the release point is found to within that
            // fraction. Step 0 is left out: the climb has not begun there.
            const float t = static_cast<float>(i) / 100.0f;
            if (!CapsuleTouches(volume, start + climb * t, h, r)) {
                released = t;
                break;
            }
        }
        // Released with its centre over the block's top and its feet less than a radius below
        // it, the solver lifts the character onto the block; otherwise it slides back off.
        const Vector3 at = start + climb * released;
        std::array<engine::RaycastHit, 16> hits;
        // The ray starts 0.5 above the top and ends 0.3 below it. Triggers are ignored, since the
        // edge's own volume would otherwise be hit.
        const int n = engine::Physics::Raycast(_scene, Vector3(at.x, top + 0.5f, at.z), Vector3(0, -1, 0), 0.8f, hits,
                                               engine::Physics::DefaultRaycastLayers,
                                               engine::QueryTriggerInteraction::Ignore);
        bool floor = false;
        for (int i = 0; i < n; ++i) {
            const engine::RaycastHit& hit = hits[static_cast<size_t>(i)];
            // A surface counts as floor when it is less than 0.25 from the volume's top, above or
            // below. Characters do not count, so a player placed on the ledge cannot pass for
            // ground.
            if (!isCharacter(hit.collider) && std::fabs(hit.point.y - top) < 0.25f) floor = true;
        }
        // With the default sizes the feet start at -1.92 relative to the top and must reach -0.3,
        // which takes 0.5625 of the climb; the first step that passes is 0.57. An earlier release
        // is reported even with a floor below.
        if (at.y < top - r || !floor) {
            report(g, "Edge",
                   "its volume releases the climbing character before it is over the block, so it stops at the lip "
                   "and falls back unless the player keeps pushing",
                   "make the box reach over the block: its top level with the block's top and its far side at "
                   "least the character's radius beyond the lip");
            return;
        }
        const Vector3 end = start + climb;
        std::array<engine::Collider*, 16> found;
        // Three spheres stand in for the body at feet, middle and head: at 0.35, 0.9 and 1.5 for
        // the default sizes, each of radius 0.27. The raised lowest sphere and the reduced radius
        // keep a surface that is merely touched from counting as an obstacle.
        for (float y : {r + 0.05f, 0.5f * h, h - r}) {
            const int m = engine::Physics::OverlapSphere(_scene, end + Vector3(0, y, 0), r * 0.9f, found,
                                                         engine::Physics::DefaultRaycastLayers,
                                                         engine::QueryTriggerInteraction::Ignore);
            for (int i = 0; i < m; ++i) {
                engine::Collider* c = found[static_cast<size_t>(i)];
                if (isCharacter(c)) continue;
                report(g, "Edge", "the place one unit over the lip is inside '" + c->gameObject().path() +
                                      "', so the climb cannot end standing",
                       "leave room of the character's size over the ledge, or move the ledge");
                // One obstacle is enough; the same block would often be found by the other spheres
                // too.
                return;
            }
        }
    }

    static bool isCharacter(const engine::Collider* c) {
        // Callers skip whatever counts as a character, so a missing collider is skipped as well.
        // This also protects checkEdge, which reads the object of each collider that gets past.
        if (!c) return true;
        // The motor may sit on a parent of the collider's object, so the whole chain up to the
        // root is searched.
        for (const engine::Transform* t = &c->gameObject().transform(); t; t = t->parent())
            if (t->gameObject().GetComponent<CharacterMotor>()) return true;
        return false;
    }

    engine::Scene& _scene;
    const std::string& _file;
    std::vector<std::string>& _out;
    std::vector<GameObject*> _all;
    std::set<std::string> _tags;
    std::set<const engine::TypeInfo*> _componentTypes;
    std::set<const GameObject*> _enabled;
    std::set<std::string> _enabledTags, _enabledNames;
    Climber _climber;
};

// Runs the check's start-up on data of its own: a fresh private data folder (removed after),
// an analytics sink that keeps nothing, and the log off the standard error stream.
class PrivateData {
public:
    // The current settings are saved in the initializer list, before the body changes them, so
    // that the destructor can put them back.
    PrivateData() : _override(engine::Paths::dataDirOverride()), _stderr(engine::Log::StderrEnabled()) {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "platformer-check-XXXXXX").string();
        if (ec) tmpl = "/tmp/platformer-check-XXXXXX";
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable,
        // null-terminated buffer.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) _dir = buf.data();  // mode 0700
        engine::Log::SetStderr(false);
        // If no folder could be made, the override points to a path not meant to exist instead of
        // being left unset, which would let the check fall back on the usual data folder.
        engine::Paths::SetDataDirOverride(_dir.empty() ? std::filesystem::path("/nonexistent/platformer-check") : std::filesystem::path(_dir));
        engine::Prefs::ResetForTests();
        _sink = engine::Analytics::ExchangeSink(std::make_unique<Discard>());
    }
    // Undoes the constructor. Prefs is reset while the override still names the private folder,
    // and the former folder is set only afterwards. The folder is removed last, with an error code
    // so that a failure does not throw out of the destructor.
    ~PrivateData() {
        engine::Analytics::ExchangeSink(std::move(_sink));
        engine::Prefs::ResetForTests();
        engine::Paths::SetDataDirOverride(_override);
        engine::Log::SetStderr(_stderr);
        std::error_code ec;
        if (!_dir.empty()) std::filesystem::remove_all(_dir, ec);
    }
    // A copy would restore the settings and delete the folder a second time, possibly while the
    // first is still in use.
    PrivateData(const PrivateData&) = delete;
    PrivateData& operator=(const PrivateData&) = delete;

private:
    struct Discard : engine::AnalyticsSink {
        void CustomEvent(std::string_view) override {}
        void ProgressionEvent(engine::ProgressionStatus, std::string_view, std::string_view) override {}
    };
    std::filesystem::path _override;
    bool _stderr;
    std::string _dir;
    std::unique_ptr<engine::AnalyticsSink> _sink;
};

}  // namespace

// Appends to findings without clearing it, so one list can collect several levels. It leaves the
// process's data settings alone; that is done in CheckSceneFile.
void CheckScripts(engine::Scene& scene, const std::string& file, std::vector<std::string>& findings) {
    Checker(scene, file, findings).Run();
}

SceneCheck CheckSceneFile(const std::string& path) {
    SceneCheck result;
    // Declared before the scene so that it is destroyed after it: loading, checking and tearing
    // down the scene all happen on the private data. The settings are reached through static
    // calls, so the whole process is affected until this function returns.
    PrivateData data;
    engine::Scene scene;
    engine::LoadResult r = engine::SceneLoader::AddScene(scene, path);
    if (!r.ok) {
        // A level that fails to load returns with its error and no findings; loaded is set only
        // past this point, which tells it apart from a level without problems.
        result.error = r.error;
        return result;
    }
    result.loaded = true;
    CheckScripts(scene, path, result.findings);
    return result;
}
