/*
 * Walks the scripts of a scene that is loaded but not running and writes a line of text for each
 * command or condition that cannot work. The Checker's constructor first gathers the objects, the
 * component types and whatever Enable commands could switch on; Run then judges each script
 * against those sets. Descriptions that depend on who sets a script off are left out of the
 * resolution tests. The findings are plain strings appended to the caller's list, so they outlive
 * the scene they describe.
 */
#include "src/scripting/scene_check.h"

#include <set>
#include <string_view>

#include "engine/animation/animator.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "src/scripting/executable.h"

using engine::GameObject;

namespace {

// The returned pointer belongs to the enum's reflection data, so the caller must not free it. A
// value with no registered member gives "?".
const char* Name(Command c) {
    const engine::ValueType& t = engine::ValueTypeOf<Command>();
    if (const engine::EnumMember* m = t.FindMember(static_cast<int64_t>(c))) return m->name.c_str();
    return "?";
}

// Wait, Zoom and Sound are exempt from the empty-Object finding; a command kind added to the enum
// counts as using its Object until it is listed here.
bool UsesObject(Command c) { return c != Command::Wait && c != Command::Zoom && c != Command::Sound; }
bool NeedsTarget(Command c) { return c == Command::Attack || c == Command::MoveTo; }

// Whether a description can only be resolved while the level runs.
bool DependsOnRun(const TargetDesc& d) {
    // Actor and Other exist only once something has set the script off. A Find rooted at Actor
    // inherits that, while a Find rooted at Specific, Self or Tag can be resolved now.
    if (d.Target == Target::Actor || d.Target == Target::Other) return true;
    return d.Target == Target::Find && d.FindTarget == FindTarget::Actor;
}

class Checker {
public:
    Checker(engine::Scene& scene, const std::string& file, std::vector<std::string>& out)
        : _scene(scene), _file(file), _out(out) {
        // This pass must finish before the next, which iterates `_all`. Collecting all Enable
        // commands before any script is checked makes the result independent of the order of
        // scripts in the scene.
        _scene.ForEachObject([&](GameObject& g) {
            _all.push_back(&g);
            for (const auto& c : g.components()) _componentTypes.insert(c->type());
        });
        // Objects that some script's Enable command names directly.
        for (GameObject* g : _all)
            for (const auto& c : g->components())
                if (auto* script = dynamic_cast<Executable*>(c.get()))
                    for (const CommandDesc& cmd : script->Commands)
                        if (cmd.Command == Command::Enable) noteEnabled(cmd.Object);
    }

    void Run() {
        for (GameObject* g : _all)
            for (const auto& c : g->components())
                if (auto* script = dynamic_cast<Executable*>(c.get())) checkScript(*g, *script);
    }

private:
    // The three ways of naming are kept apart because each is matched differently later: by
    // identity, by tag or by name. A Find is recorded by its name alone, without its roots, so any
    // object of that name counts as possibly enabled.
    void noteEnabled(const TargetDesc& d) {
        if (d.Target == Target::Specific && d.Object.get()) _enabled.insert(d.Object.get());
        if (d.Target == Target::Tag) _enabledTags.insert(d.Tag);
        if (d.Target == Target::Find) _enabledNames.insert(d.Name);
    }

    // An object is active only if its whole chain of parents is, so each inactive link up to the
    // root needs some Enable command of its own. For example, an inactive door under an inactive
    // room fails when only the door is enabled, because the walk stops at the room.
    bool mayBecomeActive(const GameObject& g) const {
        for (const engine::Transform* t = &g.transform(); t; t = t->parent()) {
            const GameObject& o = t->gameObject();
            if (o.activeSelf()) continue;
            if (_enabled.count(&o) || _enabledTags.count(o.tag()) || _enabledNames.count(o.name())) continue;
            return false;
        }
        return true;
    }

    // The objects a description names when the level starts; Tag lookups also count objects
    // that are still inactive, since scripts may enable them first.
    std::vector<GameObject*> resolve(const TargetDesc& d, GameObject& self) const {
        std::vector<GameObject*> out;
        if (d.Target == Target::Tag) {
            if (!d.Tag.empty())
                for (GameObject* g : _all)
                    if (g->CompareTag(d.Tag)) out.push_back(g);
            return out;
        }
        // There is no `other` and there are no actors before the level runs, so callers filter
        // with DependsOnRun first; otherwise such a description would come back empty and look
        // like a mistake. Null entries are dropped, so an empty result means that nothing was
        // named.
        for (const engine::Ref<GameObject>& r : d.Get(&self, nullptr, {}))
            if (GameObject* g = r.get()) out.push_back(g);
        return out;
    }

    // With index 2 and a Wait command, the script part of the line reads like "OnEnter.Commands[2]
    // (Wait)"; `where` already carries the index and, for commands, the kind.
    void report(GameObject& g, const Executable& script, const std::string& where, const std::string& what) {
        _out.push_back(_file + ": " + g.path() + ": " + script.type()->name + "." + where + ": " + what);
    }

    void checkReference(GameObject& g, const Executable& script, const std::string& where, const TargetDesc& d) {
        GameObject* o = d.Object.get();
        // An unset reference is passed over here, as the resolution test of the command covers it.
        // Tag and Find descriptions are skipped even if a leftover Object is stored in them.
        if (d.Target == Target::Specific && o && !mayBecomeActive(*o))
            report(g, script, where, "refers to '" + o->path() + "', which is never active");
    }

    void checkScript(GameObject& g, const Executable& script) {
        for (size_t i = 0; i < script.Conditions.size(); ++i) {
            const ConditionDesc& c = script.Conditions[i];
            const std::string where = "Conditions[" + std::to_string(i) + "]";
            // Only these two conditions read a component from the tested object; the others get a
            // null name and skip the test. The names must equal the registered type names, because
            // the lookup compares text.
            const char* needed = c.Condition == Condition::HasInventory   ? "CharacterInventory"
                                 : c.Condition == Condition::IsInCycleState ? "Cycle"
                                                                            : nullptr;
            if (needed && !hasComponentType(needed))
                report(g, script, where, std::string("tests a ") + needed + " but no object of the scene has one");
            checkReference(g, script, where + ".Target", c.Target);
        }
        for (size_t i = 0; i < script.Commands.size(); ++i) {
            const CommandDesc& c = script.Commands[i];
            const std::string where = "Commands[" + std::to_string(i) + "] (" + Name(c.Command) + ")";
            // Stays empty when the command uses no object or the object is known only during the
            // run; the animator check below then has nothing to go through and reports nothing.
            std::vector<GameObject*> objects;
            if (UsesObject(c.Command) && !DependsOnRun(c.Object)) {
                objects = resolve(c.Object, g);
                if (objects.empty()) report(g, script, where, "Object resolves to nothing");
            }
            if (NeedsTarget(c.Command) && !DependsOnRun(c.Target) && resolve(c.Target, g).empty())
                report(g, script, where, "Target resolves to nothing");
            checkReference(g, script, where + ".Object", c.Object);
            checkReference(g, script, where + ".Target", c.Target);
            // The message is looked for among all registered types, not just those in the scene,
            // so a hit does not prove that the receiving object handles it.
            if (c.Command == Command::Custom && !someTypeHandles(c.Name))
                report(g, script, where, "no component type handles the message \"" + c.Name + "\"");
            checkAnimator(g, script, where, c, objects);
        }
    }

    void checkAnimator(GameObject& g, const Executable& script, const std::string& where, const CommandDesc& c,
                       const std::vector<GameObject*>& objects) {
        engine::AnimatorParameterType wanted;
        // Float and Integer commands both expect a Float parameter. For AnimatorState the value
        // merely keeps `wanted` initialised: that command leaves the loop body before any type is
        // compared. Other commands return at once.
        switch (c.Command) {
            case Command::AnimatorBool: wanted = engine::AnimatorParameterType::Bool; break;
            case Command::AnimatorFloat:
            case Command::AnimatorInteger: wanted = engine::AnimatorParameterType::Float; break;
            case Command::AnimatorTrigger: wanted = engine::AnimatorParameterType::Trigger; break;
            case Command::AnimatorState: wanted = engine::AnimatorParameterType::Float; break;
            default: return;
        }
        for (GameObject* o : objects) {
            const engine::Animator* animator = o->GetComponent<engine::Animator>();
            const engine::AnimatorController* ctrl = animator ? animator->Controller() : nullptr;
            // Objects without an animator, or whose animator has no controller, are passed over
            // without a finding.
            if (!ctrl) continue;
            const std::string controller = "'" + animator->controller + "'";
            if (c.Command == Command::AnimatorState) {
                const int layer = c.IntegerOrLayer;
                // The range test must come before FindState, which is given the layer as an index.
                // With two layers, 0 and 1 go on to the state lookup, while -1 and 2 are reported
                // as missing layers.
                if (layer < 0 || layer >= static_cast<int>(ctrl->layers.size())) {
                    report(g, script, where, controller + " has no layer " + std::to_string(layer));
                } else if (ctrl->FindState(layer, c.Name) < 0) {
                    report(g, script, where,
                           controller + " has no state \"" + c.Name + "\" in layer " + std::to_string(layer));
                }
                continue;
            }
            const int p = ctrl->FindParameter(c.Name);
            if (p < 0) {
                report(g, script, where, controller + " has no parameter \"" + c.Name + "\"");
            } else if (ctrl->parameters[static_cast<size_t>(p)].type != wanted) {
                report(g, script, where, controller + "'s parameter \"" + c.Name + "\" is of another type");
            }
        }
    }

    // Climbs from each collected type through its bases, so a component derived from the named
    // type satisfies the condition's test as well.
    bool hasComponentType(std::string_view name) const {
        for (const engine::TypeInfo* t : _componentTypes)
            for (const engine::TypeInfo* b = t; b; b = b->Base())
                if (b->name == name) return true;
        return false;
    }

    static bool someTypeHandles(std::string_view message) {
        for (const engine::TypeInfo* t : engine::TypeRegistry::Get().All())
            for (const engine::MessageInfo& m : t->messages)
                if (m.name == message) return true;
        return false;
    }

    engine::Scene& _scene;
    const std::string& _file;
    std::vector<std::string>& _out;
    // These are plain pointers into the scene, gathered once. The scene must not gain or lose
    // objects while a Checker is in use; here it lives only for the one call in CheckScripts.
    std::vector<GameObject*> _all;
    std::set<const engine::TypeInfo*> _componentTypes;
    std::set<const GameObject*> _enabled;
    std::set<std::string> _enabledTags, _enabledNames;
};

}  // namespace

void CheckScripts(engine::Scene& scene, const std::string& file, std::vector<std::string>& findings) {
    Checker(scene, file, findings).Run();
}

SceneCheck CheckSceneFile(const std::string& path) {
    SceneCheck result;
    engine::Scene scene;
    engine::LoadResult r = engine::SceneLoader::AddScene(scene, path);
    if (!r.ok) {
        // Returning with `loaded` still false makes exitCode give 2, whatever the findings hold.
        result.error = r.error;
        return result;
    }
    result.loaded = true;
    CheckScripts(scene, path, result.findings);
    return result;
}
