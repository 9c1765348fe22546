/*
 * Runs a script's list of commands on game objects. Run is a coroutine that walks the list in
 * order, suspends at each Wait and hands every other command to Perform. Perform first resolves
 * the command's object and target selectors into lists, then switches on the command and applies
 * it to the listed objects. The two share the `actors` list, which starts as the other object of
 * the run and is replaced by the copies whenever a Clone runs, so later commands can act on those
 * copies.
 */
#include "src/scripting/command.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "src/ai/ai_controller.h"
#include "src/camera/platformer_camera.h"
#include "src/hud/move_towards_ui.h"
#include "src/level/move_towards.h"
#include "src/level/scale.h"
#include "src/companions/character_health.h"
#include "src/motor/motor.h"
#include "src/scripting/script_guard.h"

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

namespace {

// Null when there is no main camera or it carries no PlatformerCamera; callers have to check.
PlatformerCamera* MainPlatformerCamera() {
    engine::Camera* camera = engine::Camera::main();
    return camera ? camera->gameObject().GetComponent<PlatformerCamera>() : nullptr;
}

// Calls `f` with the component T of every object of the list that has one.
template <class T, class F> void Each(const ObjectList& objects, F&& f) {
    // Dead references and objects without the component are skipped silently, so one command may
    // address a mixed list.
    for (const Ref<GameObject>& o : objects)
        if (GameObject* g = o.get())
            if (T* c = g->GetComponent<T>()) f(*c);
}

template <class Mover> void StartMover(GameObject& object, GameObject& destination, float speed) {
    Mover* mover = object.GetComponent<Mover>();
    if (!mover) {
        // Only a newly added mover gets its Speed set directly. One already present keeps its
        // current Speed and receives the new value through SetTargetSpeed alone.
        mover = &object.AddComponent<Mover>();
        mover->Speed = speed;
    }
    // A mover left disabled on the object has to be switched on again, or the new target would
    // have no effect.
    mover->SetEnabled(true);
    mover->SetTargetSpeed(speed);
    mover->Target = Ref<GameObject>(&destination);
}

}  // namespace

// Carries out one command at once, without waiting. `self` and `other` may be null; `actors` is
// both read by the selectors and, for Clone, overwritten.
void Executor::Perform(const CommandDesc& c, GameObject* self, GameObject* other, ObjectList& actors,
                       const Vector3& listenerPosition) {
    // Both lists are resolved before anything is changed, so the command works on the objects as
    // selected at its start.
    ObjectList objects, targets;
    c.Object.Get(self, other, actors, objects);
    c.Target.Get(self, other, actors, targets);
    PlatformerCamera* camera = MainPlatformerCamera();
    // Commands that take a single target use the first entry only. It is null both for an empty
    // list and for a first reference whose object is gone.
    GameObject* firstTarget = targets.empty() ? nullptr : targets.front().get();

    switch (c.Command) {
        case Command::Destroy:
            for (const Ref<GameObject>& o : objects)
                if (GameObject* g = o.get()) g->scene().Destroy(g, c.Float);
            break;
        case Command::Enable:
        // Enable and Disable share one body; the comparison below yields true for Enable and false
        // for Disable.
        case Command::Disable:
            for (const Ref<GameObject>& o : objects)
                if (GameObject* g = o.get()) g->SetActive(c.Command == Command::Enable);
            break;
        case Command::Sound:
            if (!c.Clip.valid()) break;
            if (c.Bool) {
                engine::AudioSource::PlayClipAtPoint(c.Clip, listenerPosition);
            } else if (self) {
                // Played at the script's own object, so without one there is no sound unless Bool
                // selects the listener.
                engine::AudioSource::PlayClipAtPoint(c.Clip, self->transform().position());
            }
            break;
        case Command::Attack:
            if (targets.empty()) break;
            Each<AIController>(objects, [&](AIController& ai) { ai.Attack(Ref<GameObject>(firstTarget)); });
            break;
        case Command::CalmDown:
            // The target is cleared along with the state, so the controller does not return to
            // patrol still holding its enemy.
            Each<AIController>(objects, [](AIController& ai) {
                ai.State = AIState::Patrol;
                ai.Target = {};
            });
            break;
        case Command::Zoom:
            if (camera) {
                camera->ZoomTo(c.ZoomTarget, c.ZoomSpeed);
            } else {
                engine::Log::Error("Zoom from '", self ? self->path() : std::string("?"),
                                   "': no active camera tagged \"MainCamera\" carries a PlatformerCamera; tag the "
                                   "scene's camera \"MainCamera\"");
            }
            break;
        case Command::Cycle:
            Each<::Cycle>(objects, [&](::Cycle& cycle) { cycle.Target = c.CycleTarget; });
            break;
        case Command::CycleTargetToggle:
            // Any state other than Home becomes Home: Out goes to Home, Home to Out, and Loop to
            // Home as well.
            Each<::Cycle>(objects, [](::Cycle& cycle) {
                cycle.Target = cycle.Target == CycleTarget::Home ? CycleTarget::Out : CycleTarget::Home;
            });
            break;
        case Command::AnimatorBool:
            Each<engine::Animator>(objects, [&](engine::Animator& a) { a.SetBool(c.Name, c.Bool); });
            break;
        case Command::AnimatorFloat:
            Each<engine::Animator>(objects, [&](engine::Animator& a) { a.SetFloat(c.Name, c.Float); });
            break;
        case Command::AnimatorInteger:
            // Written as a float parameter, as level data expects.
            Each<engine::Animator>(objects,
                                   [&](engine::Animator& a) { a.SetFloat(c.Name, static_cast<float>(c.IntegerOrLayer)); });
            break;
        case Command::AnimatorTrigger:
            Each<engine::Animator>(objects, [&](engine::Animator& a) { a.SetTrigger(c.Name); });
            break;
        case Command::AnimatorState:
            Each<engine::Animator>(objects, [&](engine::Animator& a) { a.Play(c.Name, c.IntegerOrLayer, 0); });
            break;
        case Command::AnimatorStart:
            Each<engine::Animator>(objects, [](engine::Animator& a) { a.StartPlayback(); });
            break;
        case Command::AnimatorStop:
            Each<engine::Animator>(objects, [](engine::Animator& a) { a.StopPlayback(); });
            break;
        case Command::AddInventory:
            Each<CharacterInventory>(objects, [&](CharacterInventory& i) { i.Add(c.Item); });
            break;
        case Command::RemoveInventory:
            Each<CharacterInventory>(objects, [&](CharacterInventory& i) { i.Remove(c.Item); });
            break;
        case Command::MoveTo: {
            if (!firstTarget) break;
            // The first target decides the kind of mover for all objects: a destination with a
            // RectTransform is an interface element and takes MoveTowardsUI, anything else
            // MoveTowards.
            const bool toInterface = firstTarget->GetComponent<engine::RectTransform>() != nullptr;
            for (const Ref<GameObject>& o : objects) {
                GameObject* g = o.get();
                if (!g) continue;
                if (toInterface) {
                    StartMover<MoveTowardsUI>(*g, *firstTarget, c.Float);
                } else {
                    StartMover<MoveTowards>(*g, *firstTarget, c.Float);
                }
            }
            break;
        }
        case Command::Scale:
            for (const Ref<GameObject>& o : objects) {
                GameObject* g = o.get();
                if (!g) continue;
                ::Scale* scale = g->GetComponent<::Scale>();
                // An existing Scale component is redirected rather than joined by a second one,
                // which would pull the same object toward another size.
                if (!scale) scale = &g->AddComponent<::Scale>();
                scale->SetEnabled(true);
                scale->Speed = c.Float;
                scale->Target = c.Vector;
            }
            break;
        case Command::Clone: {
            // Collected apart from `actors`, which is replaced only after the loop has finished.
            ObjectList copies;
            copies.reserve(objects.size());
            for (const Ref<GameObject>& o : objects) {
                GameObject* g = o.get();
                // The guard is asked before each copy. The request is made in the name of the
                // script's object or, when that is gone, of the object to be copied.
                if (g && !g->scene().GetModule<ScriptGuard>().AdmitCopy(self ? *self : *g)) g = nullptr;
                if (!g) {
                    // A refused or missing object leaves an empty entry, so copies keep the
                    // positions of their originals: if the second of three is refused, the list is
                    // copy, empty, copy.
                    copies.emplace_back();
                    continue;
                }
                engine::Transform& t = g->transform();
                GameObject* copy = g->scene().Instantiate(*g, t.position(), t.rotation(), t.parent());
                if (copy) {
                    // Instantiate is given a position, rotation and parent but no scale, so the
                    // original's local scale is set here.
                    copy->transform().SetLocalScale(t.localScale());
                    // Copies are marked with the guard as soon as they exist, before a later
                    // command can use them.
                    copy->scene().GetModule<ScriptGuard>().MarkCopy(*copy);
                }
                copies.emplace_back(copy);
            }
            // Replaces the previous actors instead of adding to them. The list belongs to Run, so
            // the change lasts for the rest of that run.
            actors = std::move(copies);
            break;
        }
        case Command::SetParent:
            // Without a target the objects are given no parent, which makes this the way to detach
            // them as well.
            for (const Ref<GameObject>& o : objects)
                if (GameObject* g = o.get()) g->transform().SetParent(firstTarget ? &firstTarget->transform() : nullptr, true);
            break;
        case Command::Health:
            // The sign is flipped on the way: a Float of 10 reaches Deal as −10, and a Float of
            // −10 as 10.
            Each<CharacterHealth>(objects, [&](CharacterHealth& h) { h.Deal(-c.Float); });
            break;
        case Command::SpeedUp:
            Each<CharacterMotor>(objects, [&](CharacterMotor& m) { m.SpeedUp(c.Float, c.Duration); });
            break;
        case Command::Custom:
            for (const Ref<GameObject>& o : objects)
                if (GameObject* g = o.get()) g->SendMessage(c.Name, {}, true);
            break;
        // Run handles Wait before it gets here, since only the coroutine can suspend; the case
        // keeps the switch complete.
        case Command::Wait: break;  // the runner suspends
    }
}

// The parameters are taken by value because the coroutine may resume long after its caller has
// returned; references to the caller's command list could dangle by then.
engine::Coroutine Executor::Run(Ref<GameObject> self, Ref<GameObject> other, std::vector<CommandDesc> commands,
                                int generation) {
    // The listener's position is taken once, when the run starts.
    Vector3 listenerPosition(0);
    // Without a listener the position stays at the world origin, and sounds meant for the listener
    // play there.
    if (engine::AudioListener* listener = engine::AudioListener::main())
        listenerPosition = listener->transform().position();
    ObjectList actors{other};
    for (const CommandDesc& c : commands) {
        if (c.Command == Command::Wait) {
            // A zero or negative time still gives up one frame, so a Wait never falls straight
            // through to the next command.
            if (c.Float > 0) {
                co_await engine::WaitForSeconds{c.Float};
            } else {
                co_await engine::NextFrame{};
            }
            continue;
        }
        // Lives for a single command: it is destroyed at the end of this pass of the loop, so it
        // is never held while the run is suspended in a Wait.
        ScriptGuard::Performing performing(generation);
        // The references are resolved anew for each command instead of keeping raw pointers across
        // a Wait, during which the objects may be destroyed.
        Perform(c, self.get(), other.get(), actors, listenerPosition);
    }
}

// The strings are the names a command goes by in data. A new command needs an entry here as well
// as a case in Perform.
REFLECT_ENUM(Command) {
    t.Member("Destroy", Command::Destroy);
    t.Member("Enable", Command::Enable);
    t.Member("Disable", Command::Disable);
    t.Member("Sound", Command::Sound);
    t.Member("Attack", Command::Attack);
    t.Member("CalmDown", Command::CalmDown);
    t.Member("Zoom", Command::Zoom);
    t.Member("Cycle", Command::Cycle);
    t.Member("CycleTargetToggle", Command::CycleTargetToggle);
    t.Member("AnimatorBool", Command::AnimatorBool);
    t.Member("AnimatorFloat", Command::AnimatorFloat);
    t.Member("AnimatorInteger", Command::AnimatorInteger);
    t.Member("AnimatorTrigger", Command::AnimatorTrigger);
    t.Member("AnimatorState", Command::AnimatorState);
    t.Member("AnimatorStart", Command::AnimatorStart);
    t.Member("AnimatorStop", Command::AnimatorStop);
    t.Member("AddInventory", Command::AddInventory);
    t.Member("RemoveInventory", Command::RemoveInventory);
    t.Member("MoveTo", Command::MoveTo);
    t.Member("Scale", Command::Scale);
    t.Member("Clone", Command::Clone);
    t.Member("SetParent", Command::SetParent);
    t.Member("Health", Command::Health);
    t.Member("SpeedUp", Command::SpeedUp);
    t.Member("Wait", Command::Wait);
    t.Member("Custom", Command::Custom);
}

// One flat record serves all commands, so a field's meaning depends on Command: SpeedUp reads
// Float as its factor and Duration as its length, while Destroy reads the same Float as a delay.
REFLECT_RECORD(CommandDesc) {
    using C = CommandDesc;
    t.Field("Command", &C::Command, "what to do (each command reads only the fields it needs)");
    t.Field("Object", &C::Object, "the objects acted on");
    t.Field("Target", &C::Target, "the second operand: MoveTo's destination, Attack's enemy target, SetParent's new parent");
    t.Field("Clip", &C::Clip, "Sound: the sound file");
    t.Field("Name", &C::Name, "animator parameter or state name; Custom's message name (a receiver is required)");
    t.Field("Float", &C::Float, "Destroy's delay, an animator value, MoveTo's and Scale's speed, Health's amount, SpeedUp's factor, Wait's seconds of game time");
    t.Field("IntegerOrLayer", &C::IntegerOrLayer, "AnimatorInteger's value; AnimatorState's layer");
    t.Field("Bool", &C::Bool, "AnimatorBool's value; Sound: play at the listener instead of at the script");
    t.Field("Vector", &C::Vector, "Scale's target scale");
    t.Field("CycleTarget", &C::CycleTarget, "Cycle: the state set (Loop, Home, Out)");
    t.Field("ZoomTarget", &C::ZoomTarget, "Zoom: the camera zoom eased to (needs a PlatformerCamera on the camera tagged \"MainCamera\")");
    t.Field("ZoomSpeed", &C::ZoomSpeed, "Zoom: rate per second");
    t.Field("ZoomParametersInitialized", &C::ZoomParametersInitialized, "kept with the level data; not read");
    t.Field("Item", &C::Item, "AddInventory and RemoveInventory: the item and count");
    t.Field("Duration", &C::Duration, "SpeedUp: seconds it lasts");
}
