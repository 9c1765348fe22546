/*
 * Loads scene files and prefabs from JSON into a Scene. A load parses the text, lets a Builder
 * create the objects while the scene is staging, resolves references between them by id, checks
 * the resulting transforms, and commits the new roots. Errors travel as exceptions up to the entry
 * points, which discard the staged objects and return a LoadResult carrying the message. Settings
 * sections are read into appliers while the load can still be refused, and are applied just before
 * the commit. Two registries, one for sections and one for component checks, let other code extend
 * what a scene file may hold and must satisfy.
 */
#include "engine/assets/scene_loader.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/assets/assets.h"
#include "engine/assets/json_report.h"
#include "engine/core/event_list.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"

namespace engine {

using json = nlohmann::json;

namespace {

// An error whose text already names file, object and key.
struct LocatedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The registration functions fill exactly one of the two members. ReadSections takes the reader
// when it is set and otherwise wraps the handler, so a handler does its checking only while it is
// being applied.
struct Section {
    SceneLoader::SectionReader reader;    // checks, then returns the applier
    SceneLoader::SectionHandler handler;  // the older one-call form
};

// A function-local static is constructed on first use, so code in another file can register from
// its own static initialiser whatever the initialisation order. The map is sorted, which gives the
// list of valid sections in error messages a stable order.
std::map<std::string, Section>& Sections() {
    static std::map<std::string, Section> s;
    return s;
}

// Keyed by type name. Checks accumulate per type, and RunChecks also looks up the names of the
// base types, so a check registered for a base covers the types derived from it.
std::map<std::string, std::vector<SceneLoader::ComponentCheck>, std::less<>>& Checks() {
    static std::map<std::string, std::vector<SceneLoader::ComponentCheck>, std::less<>> c;
    return c;
}

size_t ObjectLimit() { return Scene::objectLimit(); }

// Loads in progress: a hook run while a load commits or clears objects must not start another.
int g_loadsInProgress = 0;

// One namespace of ids. The top file has one and each prefab instance gets its own, so two
// instances of the same prefab can both contain an id "door" without clashing.
struct Scope {
    std::unordered_map<std::string, GameObject*> ids;
    // The scopes of the prefab instances made here, by the instance's id: a reference
    // "u/inner" names the object with id "inner" inside the instance "u".
    std::unordered_map<std::string, const Scope*> instances;
    // Holds the ids of the enclosing instances, each followed by a slash. An instance "u" in the
    // top file gives its objects the prefix "u/"; an instance "v" inside it gives "u/v/", so its
    // object "inner" has the scene id "u/v/inner".
    std::string idPrefix;  // prepended to ids to form scene ids
    // False inside an instance that has no id, and in everything nested below it, because no
    // unique path leads there. Ids are still recorded in `ids`, so references within that scope
    // keep working.
    bool assignIds = true;
};

// A reference waiting for its target. It may name an object that appears later in the file, so it
// is stored with its place and resolved once all objects exist.
struct Fixup {
    RefFixup ref;
    std::string where;  // "file: object path"
};

// The complete set of keys an object may have; BuildObject rejects others. A new key must be added
// here as well as handled in ApplyKeys.
const char* kObjectKeys[] = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                             "components", "children", "prefab"};

// Accepts a value of any kind, since it also names things for error messages before they are known
// to be objects.
std::string DisplayName(const json& j, const std::string& fallback) {
    if (j.is_object() && j.contains("name") && j["name"].is_string()) return j["name"].get<std::string>();
    return fallback;
}

// Names the place of a value the parser refused (a number beyond a double) the way the
// builder names places: the object path through `objects` and `children`, then the key.
std::string PlaceOf(const json& doc, const jsonfile::Path& path, bool prefabFile, const std::string& file,
                    const std::string& problem) {
    // `doc` is only what was read before the failure, so any step of the path may be absent from
    // it. In that case `obj` becomes null, the positional fallback is used as the name, and the
    // walk ends. For example objects[0].children[1].scale[2], with the first object named "Player"
    // and the child not yet named, gives the place "Player/children[1]" and the key "scale[2]".
    const json* obj = nullptr;
    std::string objPath;
    size_t i = 0;
    if (prefabFile) {
        obj = &doc;
        objPath = DisplayName(doc, "prefab");
    } else if (path.size() >= 2 && !path[0].isIndex && path[0].key == "objects" && path[1].isIndex) {
        const json* objs = doc.is_object() && doc.contains("objects") ? &doc["objects"] : nullptr;
        std::string fallback = "objects[" + std::to_string(path[1].index) + "]";
        obj = objs && objs->is_array() && path[1].index < objs->size() ? &(*objs)[path[1].index] : nullptr;
        objPath = obj ? DisplayName(*obj, fallback) : fallback;
        i = 2;
    }
    while (obj && i + 1 < path.size() && !path[i].isIndex && path[i].key == "children" && path[i + 1].isIndex) {
        size_t k = path[i + 1].index;
        std::string fallback = "children[" + std::to_string(k) + "]";
        const json* ch = obj->is_object() && obj->contains("children") ? &(*obj)["children"] : nullptr;
        obj = ch && ch->is_array() && k < ch->size() ? &(*ch)[k] : nullptr;
        objPath += "/" + (obj ? DisplayName(*obj, fallback) : fallback);
        i += 2;
    }
    // The first `i` steps went into the object path; only the remaining ones are printed as the
    // key.
    jsonfile::Path rest(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
    return jsonfile::Message(file, objPath, jsonfile::FormatPath(rest), problem);
}

json ParseFile(const std::string& text, const std::string& file, bool prefabFile) {
    json partial;
    try {
        return jsonfile::Parse(text, file, &partial);
    } catch (const jsonfile::ParseFailure& e) {
        // An empty path means a syntax error, whose message is used as it stands. Otherwise the
        // partly read document supplies the object names for the place.
        if (e.path.empty()) throw LocatedError(e.what());
        throw LocatedError(PlaceOf(partial, e.path, prefabFile, file, e.problem));
    }
}

std::string FolderOf(const std::string& file) {
    std::filesystem::path p = std::filesystem::path(file).parent_path();
    // A bare file name has an empty parent path, which stands for the current directory, hence
    // ".".
    return p.empty() ? std::string(".") : p.string();
}

// Holds the state of one load and is thrown away with it. The caller starts with either BuildScene
// or BuildPrefabRoot; ReadSections relies on BuildScene having checked the document first. After a
// throw the object is good only for its `roots`, as the stacks and pending lists are not unwound.
class Builder {
public:
    // `trustedFolder`: the folder of the file the load started from; prefab paths may lead
    // there as well as into the assets folder.
    Builder(Scene& scene, std::string trustedFolder) : _scene(scene), _trustedFolder(std::move(trustedFolder)) {}

    // The file the load started from: as named in messages, and where it was found.
    void SetTopFile(std::string named, std::string resolved) {
        _topFile = std::move(named);
        _topResolved = std::move(resolved);
    }

    // Top-level objects, each added once it is completely built. The caller commits them on
    // success and discards them on failure.
    std::vector<GameObject*> roots;
    // JSON pointers into the top file, such as "/objects/0/children/2", with the object each one
    // produced. Children come before their parent, because an entry is added when its object is
    // finished.
    std::vector<std::pair<std::string, GameObject*>> sourceObjects;

    void BuildScene(const json& doc, const std::string& file) {
        if (!doc.is_object()) throw LocatedError(file + ": expected a JSON object with \"objects\"");
        // Section names are checked before any object is created, so a misspelt section fails at
        // once. It also guarantees that the lookup in ReadSections finds an entry.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() == "objects") continue;
            if (!Sections().count(it.key())) {
                std::vector<std::string> known{"objects"};
                for (auto& [name, section] : Sections()) known.push_back(name);
                throw LocatedError(file + ": " + it.key() + ": unknown scene section " + jsonfile::ValidList(known));
            }
        }
        Scope* scope = NewScope("", true);
        if (doc.contains("objects")) {
            const json& objs = doc["objects"];
            if (!objs.is_array()) throw LocatedError(file + ": objects: expected an array of objects");
            for (size_t i = 0; i < objs.size(); ++i) {
                // Handed to BuildObject through a member; it takes the value and empties it, so it
                // must be set again before each object of the top file.
                _sourcePointer = "/objects/" + std::to_string(i);
                roots.push_back(BuildObject(objs[i], nullptr, 1, "", scope, file, "objects[" + std::to_string(i) + "]"));
            }
        }
        // References can be resolved only now, when the last object and all the scopes exist.
        ResolveFixups();
        CheckTransforms();
    }

    GameObject* BuildPrefabRoot(const std::string& path, Transform* parent, const std::string& referencing) {
        // Wraps the path in a one-key object, so that a prefab requested by code goes through the
        // same steps as one named in a file.
        json j = json::object();
        j["prefab"] = path;
        _trustedPrefab = true;
        Scope* scope = NewScope("", true);
        int depth = 1;
        std::string parentPath;
        // Walks up from the parent so that the depth limit and the error paths cover the hierarchy
        // already in the scene. With a parent "Room" under "Level", the new root has depth 3 and
        // the parent path "Level/Room".
        for (Transform* t = parent; t; t = t->parent()) {
            ++depth;
            parentPath = parentPath.empty() ? t->gameObject().name() : t->gameObject().name() + "/" + parentPath;
        }
        GameObject* g = BuildObject(j, parent, depth, parentPath, scope, referencing.empty() ? path : referencing, "prefab");
        roots.push_back(g);
        ResolveFixups();
        CheckTransforms();
        return g;
    }

    // Reads every settings section into an applier; nothing is applied yet.
    std::vector<std::function<void(Scene&)>> ReadSections(const json& doc, const std::string& file) {
        std::vector<std::function<void(Scene&)>> appliers;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() == "objects") continue;
            // operator[] would insert an empty Section for an unknown name; BuildScene has already
            // refused those.
            const Section& section = Sections()[it.key()];
            try {
                if (section.reader) {
                    appliers.push_back(section.reader(it.value()));
                } else {
                    // The applier keeps a pointer into `doc`, so the document must outlive the
                    // returned functions. The handler itself is copied, so a later registration
                    // does not affect it.
                    SceneLoader::SectionHandler h = section.handler;
                    const json* value = &it.value();
                    appliers.push_back([h, value](Scene& s) { h(s, *value); });
                }
            } catch (const std::exception& e) {
                throw LocatedError(file + ": " + it.key() + ": " + e.what());
            }
        }
        return appliers;
    }

private:
    Scope* NewScope(std::string prefix, bool assign) {
        // Each scope is allocated separately because fixups and the `instances` maps keep raw
        // pointers to it, which must stay valid as the vector grows.
        _scopes.push_back(std::make_unique<Scope>());
        _scopes.back()->idPrefix = std::move(prefix);
        _scopes.back()->assignIds = assign;
        return _scopes.back().get();
    }

    // Gives the nesting from outermost to innermost, for instance "room.json > door.json".
    std::string PrefabChain() const {
        std::string chain;
        for (const std::string& p : _prefabNames) chain += (chain.empty() ? "" : " > ") + p;
        return chain;
    }

    // Only plain objects come through here. A prefab instance is counted through its prefab's
    // root, not a second time for the instance itself. With a limit of 100, the 101st call throws
    // before creating anything.
    GameObject& Create(const std::string& name, Transform* parent, const std::string& where) {
        if (++_created > ObjectLimit()) {
            std::string msg = where + ": more than " + std::to_string(ObjectLimit()) + " objects in one load";
            if (!_prefabNames.empty()) msg += " (prefab chain: " + PrefabChain() + ")";
            throw LocatedError(msg);
        }
        return _scene.CreateGameObject(name, parent);
    }

    // Builds one object and its subtree. A plain object is created and given its keys. For a
    // prefab instance, the prefab's root is built by a recursive call in a scope of its own, and
    // then the instance's keys are applied on top as overrides. Both forms return one object at
    // the given depth, since an instance adds no level of its own.
    GameObject* BuildObject(const json& j, Transform* parent, int depth, const std::string& parentPath, Scope* scope,
                            const std::string& file, const std::string& fallbackName) {
        // Objects of the top file are recorded by where the file holds them; a prefab's own
        // objects, built inside this call, are not.
        const std::string sourcePointer = std::exchange(_sourcePointer, std::string());
        std::string objPath = DisplayName(j, fallbackName);
        if (!parentPath.empty()) objPath = parentPath + "/" + objPath;
        std::string where = file + ": " + objPath;
        if (!j.is_object()) throw LocatedError(where + ": expected an object");
        // The root has depth 1, so exactly kMaxDepth levels are accepted.
        if (depth > SceneLoader::kMaxDepth)
            throw LocatedError(where + ": the hierarchy is deeper than " + std::to_string(SceneLoader::kMaxDepth) +
                               " levels");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : kObjectKeys) known = known || it.key() == k;
            if (!known) {
                std::vector<std::string> valid(std::begin(kObjectKeys), std::end(kObjectKeys));
                throw LocatedError(where + ": " + it.key() + ": unknown object key " + jsonfile::ValidList(valid));
            }
        }
        GameObject* g = nullptr;
        if (j.contains("prefab")) {
            if (!j["prefab"].is_string()) throw LocatedError(where + ": prefab: expected a file name");
            std::string rel = j["prefab"].get<std::string>();
            std::string error;
            std::optional<std::string> resolved;
            // True at most once per load, for the prefab that code asked for. The flag is dropped
            // before anything else is resolved, and that prefab's folder then becomes the allowed
            // root for the names found inside it.
            if (_trustedPrefab && _prefabStack.empty()) {
                // The prefab code asked for (InstantiatePrefab) may lie anywhere; what it names may not.
                _trustedPrefab = false;
                resolved = Assets::Resolve(rel);
                if (!resolved) error = "file '" + rel + "' does not exist";
                else _trustedFolder = FolderOf(*resolved);
            } else {
                resolved = ResolvePrefab(rel, file, error);
            }
            if (!resolved) throw LocatedError(where + ": prefab: " + error);
            // The stack holds only prefabs still being built, compared by resolved path. The same
            // prefab may therefore be used many times side by side, but not inside itself.
            for (auto& st : _prefabStack)
                if (st == *resolved) throw LocatedError(where + ": prefab: '" + rel + "' includes itself");
            // A prefab whose root is itself a prefab does not increase `depth`, so such chains
            // need a limit of their own.
            if (_prefabStack.size() >= static_cast<size_t>(SceneLoader::kMaxDepth))
                throw LocatedError(where + ": prefab: prefabs nested more than " +
                                   std::to_string(SceneLoader::kMaxDepth) + " deep");
            PrefabFile* prefab = LoadPrefab(*resolved, error);
            if (!prefab) throw LocatedError(where + ": prefab: '" + rel + "': " + error);
            // This reference stays valid while nested prefabs are added to `_prefabs`: an
            // unordered_map does not move its elements when it grows.
            const json& pj = prefab->doc;
            // The objects an instance makes are counted from the files before it is built, so a
            // load that would pass the limit fails here instead of after building up to it.
            if (const size_t makes = ObjectsOf(*resolved); _created + makes > ObjectLimit()) {
                // The name is pushed just for the message, so that the chain ends with the prefab
                // that would exceed the limit.
                _prefabNames.push_back(rel);
                std::string msg = where + ": more than " + std::to_string(ObjectLimit()) + " objects in one load" +
                                  " (prefab chain: " + PrefabChain() + "; the instance makes " +
                                  (makes >= kCountCap ? std::string("too many") : std::to_string(makes)) + " objects)";
                _prefabNames.pop_back();
                throw LocatedError(msg);
            }
            std::string outerId = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
            // The inner scope assigns scene ids only if the outer one does and this instance has
            // an id. With the outer prefix "u/" and the id "v", the inner prefix is "u/v/".
            Scope* inner = NewScope(outerId.empty() ? "" : scope->idPrefix + outerId + "/",
                                    scope->assignIds && !outerId.empty());
            // Makes "v/inner" reachable from the enclosing scope. A repeated id is rejected
            // afterwards, when ApplyKeys records the instance.
            if (!outerId.empty()) scope->instances[outerId] = inner;
            _prefabStack.push_back(*resolved);
            _prefabNames.push_back(rel);
            // The fallback matters only when the prefab's root has no name of its own; messages
            // then use the name given to the instance.
            g = BuildObject(pj, parent, depth, parentPath, inner, *resolved, DisplayName(j, DisplayName(pj, "prefab")));
            _prefabStack.pop_back();
            _prefabNames.pop_back();
            // Recorded before ApplyKeys, which looks it up to derive the pointers of the children
            // listed in the instance.
            if (!sourcePointer.empty()) _pointers[g] = sourcePointer;
            // The root may have received "u/root" from the prefab's own id. ApplyKeys sets the
            // plain "u" next, while the inner scope still knows the root as "root", so references
            // inside the prefab and "u/root" continue to resolve.
            if (!outerId.empty()) g->SetSceneId("");  // the instance's own id replaces the prefab's
            ApplyKeys(*g, j, depth, objPath, scope, file, where, true);
        } else {
            g = &Create(DisplayName(j, "GameObject"), parent, where);
            if (!sourcePointer.empty()) _pointers[g] = sourcePointer;
            ApplyKeys(*g, j, depth, objPath, scope, file, where, false);
        }
        if (!sourcePointer.empty()) sourceObjects.emplace_back(sourcePointer, g);
        return g;
    }

    // Every built object's world transform must be finite (a huge scale times a huge position
    // overflows), and colliders on a negative or zero scale are suspicious.
    void CheckTransforms() {
        // Null when no such type is registered; the scale warning is then skipped, but the check
        // for finite values still runs.
        const TypeInfo* collider = TypeRegistry::Get().Find("Collider");
        // Latest first: a prefab instance's root is listed by the prefab and then by the
        // instance, whose place (and overrides) the message should name.
        std::unordered_set<const GameObject*> seen;
        for (auto it = _built.rbegin(); it != _built.rend(); ++it) {
            GameObject* g = it->first;
            const std::string& where = it->second;
            // A prefab root is listed more than once, so only the first entry met, the outermost
            // one, is examined.
            if (!seen.insert(g).second) continue;
            const Matrix4& m = g->transform().localToWorldMatrix();
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    if (!std::isfinite(m[c][r]))
                        throw LocatedError(where + ": the object's world position, rotation or scale is not finite");
            if (!collider) continue;
            Vector3 s = g->transform().localScale();
            // Zero and negative scales fall through to the warning; it is given once per object,
            // even with several colliders.
            if (s.x > 0 && s.y > 0 && s.z > 0) continue;
            for (auto& comp : g->components())
                if (comp->type() && comp->type()->IsA(*collider)) {
                    Log::Warning(where, ": scale [", s.x, ", ", s.y, ", ", s.z, "] is negative or zero on an object with ",
                                 comp->type()->name, "; its collision shape may not match what is drawn");
                    break;
                }
        }
        _built.clear();
    }

    // Applies the keys that are present and leaves everything else alone, which is what lets an
    // instance keep its prefab's values. The reading code throws LoadError with just a key; it is
    // turned into a LocatedError here, where the file and object path are known.
    void ApplyKeys(GameObject& g, const json& j, int depth, const std::string& objPath, Scope* scope,
                   const std::string& file, const std::string& where, bool isOverride) {
        ReadContext ctx;
        std::vector<RefFixup> refs;
        ctx.fixups = &refs;
        ctx.scope = scope;
        std::string key;
        try {
            if (j.contains("id")) {
                key = "id";
                const json& v = j["id"];
                if (!v.is_string() || v.get<std::string>().empty()) throw LoadError("id", "expected a non-empty string");
                std::string id = v.get<std::string>();
                // Ids must be unique within one scope only. An instance's own id belongs to the
                // scope around it, not to the prefab's scope.
                if (scope->ids.count(id)) throw LoadError("id", "duplicate id '" + id + "'");
                scope->ids[id] = &g;
                if (scope->assignIds) g.SetSceneId(scope->idPrefix + id);
            }
            if (j.contains("name")) {
                if (!j["name"].is_string()) throw LoadError("name", "expected a string");
                g.SetName(j["name"].get<std::string>());
            }
            if (j.contains("tag")) {
                if (!j["tag"].is_string()) throw LoadError("tag", "expected a string");
                g.SetTag(j["tag"].get<std::string>());
            }
            if (j.contains("layer")) {
                const json& v = j["layer"];
                // A fraction such as 3.0 is not an integer in JSON terms and is refused. An
                // unsigned value too large for int64_t turns negative in the conversion and fails
                // the lower bound.
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
                    throw LoadError("layer", "expected an integer from 0 to 31");
                g.SetLayer(v.get<int>());
            }
            if (j.contains("active")) {
                if (!j["active"].is_boolean()) throw LoadError("active", "expected a boolean");
                g.SetActive(j["active"].get<bool>());
            }
            Vector3 v3;
            if (j.contains("position")) {
                ReadValue(ValueTypeOf<Vector3>(), &v3, j["position"], ctx, "position");
                g.transform().SetLocalPosition(v3);
            }
            if (j.contains("rotation")) {
                ReadValue(ValueTypeOf<Vector3>(), &v3, j["rotation"], ctx, "rotation");
                // The file holds Euler angles, while the transform takes the rotation that
                // math::Euler makes from them.
                g.transform().SetLocalRotation(math::Euler(v3));
            }
            if (j.contains("scale")) {
                ReadValue(ValueTypeOf<Vector3>(), &v3, j["scale"], ctx, "scale");
                g.transform().SetLocalScale(v3);
            }
            if (j.contains("components")) {
                const json& comps = j["components"];
                if (!comps.is_array()) throw LoadError("components", "expected an array");
                // Counts the entries of each type in this list, so that the nth entry of a type
                // can be paired with the nth existing component of that type.
                std::map<const TypeInfo*, int> seen;
                for (size_t i = 0; i < comps.size(); ++i) {
                    const json& cj = comps[i];
                    std::string ck = "components[" + std::to_string(i) + "]";
                    if (!cj.is_object()) throw LoadError(ck, "expected an object");
                    if (!cj.contains("type") || !cj["type"].is_string()) throw LoadError(ck + ".type", "expected a type name");
                    std::string typeName = cj["type"].get<std::string>();
                    const TypeInfo* type = TypeRegistry::Get().Find(typeName);
                    // The registry also knows types that are not components, so finding the name
                    // is not enough.
                    if (!type || !type->isInstance || type->name == "GameObject")
                        throw LoadError(ck + ".type", "unknown component type '" + typeName + "'");
                    int nth = seen[type]++;
                    Component* c = nullptr;
                    // On an instance, an entry edits the matching prefab component if there is one
                    // and otherwise adds a new one. If the prefab has one component of a type and
                    // the instance lists two, the first entry edits it and the second adds
                    // another. Types must match exactly; a derived type is not a match.
                    if (isOverride) {
                        int k = 0;
                        for (auto& existing : g.components())
                            if (existing->type() == type && k++ == nth) {
                                c = existing.get();
                                break;
                            }
                    }
                    if (!c) {
                        if (!type->create) throw LoadError(ck + ".type", "component type '" + typeName + "' cannot be added");
                        c = g.AddComponent(*type);
                        if (!c) throw LoadError(ck + ".type", "component type '" + typeName + "' cannot be added");
                    }
                    // The first component of a type is named plainly and later ones get a number,
                    // so the second appears in messages as "Type#1".
                    std::string prefix = nth ? typeName + "#" + std::to_string(nth) : typeName;
                    ReadFields(*type, c, cj, ctx, prefix, {"type"});
                    // Runs after all fields of this entry are read, so a check sees their combined
                    // values. References are still unset at this point, because they are resolved
                    // at the end of the build.
                    RunChecks(*type, *c, prefix);
                }
            }
        } catch (const LoadError& e) {
            throw LocatedError(where + ": " + e.key + ": " + e.what());
        }
        // Queued with the object's place, since errors in references surface only after this call
        // has returned.
        for (auto& r : refs) _fixups.push_back({std::move(r), where});
        // Children listed on a prefab instance are added to those the prefab already made; they do
        // not replace them. Their ids go into the instance's surrounding scope.
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array()) throw LocatedError(where + ": children: expected an array");
            auto own = _pointers.find(&g);
            for (size_t i = 0; i < ch.size(); ++i) {
                if (own != _pointers.end()) _sourcePointer = own->second + "/children/" + std::to_string(i);
                BuildObject(ch[i], &g.transform(), depth + 1, objPath, scope, file, "children[" + std::to_string(i) + "]");
            }
        }
        _built.emplace_back(&g, where);
    }

    // The registered checks of the type and its bases.
    static void RunChecks(const TypeInfo& type, const Component& c, const std::string& prefix) {
        // Goes from the exact type up through its bases. A failing check reports only its own key,
        // which is extended here with the component's name.
        for (const TypeInfo* t = &type; t; t = t->Base()) {
            auto it = Checks().find(t->name);
            if (it == Checks().end()) continue;
            for (auto& check : it->second) {
                try {
                    check(c);
                } catch (const LoadError& e) {
                    throw LoadError(prefix + "." + e.key, e.what());
                }
            }
        }
    }

    // An id of the scope, or "u/inner" for the object "inner" inside its prefab instance "u"
    // (nested instances as "u/v/inner").
    static GameObject* FindById(const Scope& scope, std::string_view id) {
        // A direct match comes first, so an id that itself contains a slash can still be found.
        // Otherwise the part before the first slash selects an instance and the search continues
        // there: "u/v/inner" looks in "u" for "v/inner", then in "v" for "inner".
        if (auto it = scope.ids.find(std::string(id)); it != scope.ids.end()) return it->second;
        const size_t slash = id.find('/');
        if (slash == std::string_view::npos) return nullptr;
        auto inner = scope.instances.find(std::string(id.substr(0, slash)));
        if (inner == scope.instances.end()) return nullptr;
        return FindById(*inner->second, id.substr(slash + 1));
    }

    void ResolveFixups() {
        for (auto& f : _fixups) {
            RefFixup& r = f.ref;
            std::string where = f.where + ": " + r.key;
            // Ids are looked up in the scope where the reference was written, so a prefab's
            // references stay within its own instance.
            GameObject* g = FindById(*static_cast<const Scope*>(r.scope), r.id);
            if (!g) throw LocatedError(where + ": no object with id '" + r.id + "'");
            Object* target = g;
            // Three cases choose the target: a component type named in the reference, the first
            // component the field accepts when it wants some component, or the object itself when
            // the field takes a GameObject or any object.
            if (!r.component.empty()) {
                const TypeInfo* type = TypeRegistry::Get().Find(r.component);
                if (!type) throw LocatedError(where + ": unknown component type '" + r.component + "'");
                Component* c = g->GetComponent(*type);
                if (!c) throw LocatedError(where + ": object '" + r.id + "' has no " + r.component);
                target = c;
            } else if (!r.type->refGameObject && !r.type->refAnyObject) {
                target = nullptr;
                for (auto& c : g->components())
                    if (r.type->refAccepts(c.get())) {
                        target = c.get();
                        break;
                    }
                if (!target) throw LocatedError(where + ": object '" + r.id + "' has no fitting component");
            }
            // Still needed after the cases above, because a component named explicitly may be of a
            // type the field does not accept.
            if (!r.type->refAccepts(target))
                throw LocatedError(where + ": '" + r.id + "' is not of the referenced type");
            r.type->refSet(r.dst, target);
            if (r.binding) {
                Object* self = nullptr;
                // A binding's method can be looked up only once the target is known, as it depends
                // on the target's type.
                const MethodInfo* m = FindBindingMethod(target, r.binding->method, self);
                // The reference key of a binding ends in ".target". Cutting that off leaves the
                // binding's own key, to which ".method" or ".arg" is added for messages.
                std::string bkey = where.substr(0, where.size() - std::string(".target").size());
                if (!m) throw LocatedError(bkey + ".method: no method \"" + r.binding->method + "\" on '" + r.id + "'");
                // A fixed argument requires a method with exactly one parameter, and the value is
                // converted to that parameter's type. Without one, methods with no parameter or a
                // single parameter are accepted.
                if (r.arg) {
                    if (m->params.size() != 1)
                        throw LocatedError(bkey + ".arg: method \"" + m->name + "\" takes " +
                                           std::to_string(m->params.size()) + " arguments");
                    try {
                        r.binding->arg = JsonToAny(*m->params[0], *r.arg, "arg",
                                                   [&](const std::string& id, const std::string&) -> Object* {
                                                       return FindById(*static_cast<const Scope*>(r.scope), id);
                                                   });
                    } catch (const LoadError& e) {
                        throw LocatedError(bkey + "." + e.key + ": " + e.what());
                    }
                } else if (m->params.size() > 1) {
                    throw LocatedError(bkey + ".method: \"" + m->name + "\" takes " + std::to_string(m->params.size()) +
                                       " arguments");
                }
            }
        }
        _fixups.clear();
    }

    Scene& _scene;
    // Passed to ResolveConfined as an additional allowed root. InstantiatePrefab starts with it
    // empty, and it is filled when the requested prefab is resolved.
    std::string _trustedFolder;
    std::string _topFile, _topResolved;
    std::vector<std::unique_ptr<Scope>> _scopes;
    std::vector<Fixup> _fixups;
    std::vector<std::string> _prefabStack;  // resolved paths, to catch a prefab that includes itself
    std::vector<std::string> _prefabNames;  // as written, for messages
    // Objects with their places, in the order their keys were finished. The prefab's entry for an
    // instance root precedes the instance's own.
    std::vector<std::pair<GameObject*, std::string>> _built;
    struct PrefabFile {
        json doc;
        size_t objects = 0;  // made by one instance, once counted
        int counting = 0;    // 0 not counted, 1 being counted, 2 counted
    };

    // Where a prefab named in `file` lies. A name met again in the same file resolves as
    // before: the answer is kept for the whole load (resolving touches the file system).
    std::optional<std::string> ResolvePrefab(const std::string& rel, const std::string& file, std::string& error) {
        // The referencing file is part of the key because the same relative name can lead to
        // different files from different folders. Failures are not kept, so each attempt produces
        // its own error text.
        std::string key = rel;
        key.append(1, '\0').append(file);
        if (auto known = _resolved.find(key); known != _resolved.end()) return known->second;
        // Relative paths also resolve beside the file that names them (for the top-level file,
        // where it was found rather than how it was named).
        const std::string& referencing = file == _topFile ? _topResolved : file;
        std::optional<std::string> resolved = Assets::ResolveConfined(rel, referencing, {_trustedFolder}, error);
        if (resolved) _resolved.emplace(std::move(key), *resolved);
        return resolved;
    }

    // Each prefab file is read and parsed once per load.
    PrefabFile* LoadPrefab(const std::string& resolved, std::string& error) {
        // Failures come back in two ways: an unreadable file returns null with `error` set, while
        // one that does not parse throws a LocatedError that already names the prefab file.
        if (auto it = _prefabs.find(resolved); it != _prefabs.end()) return &it->second;
        auto text = Assets::ReadText(resolved, &error);
        if (!text) return nullptr;
        PrefabFile f;
        f.doc = ParseFile(*text, resolved, true);
        return &_prefabs.emplace(resolved, std::move(f)).first->second;
    }

    // The objects one instance of the prefab at `resolved` makes (nested prefabs and their
    // added children included), counted from the files. What cannot be counted (a file that
    // does not resolve, a prefab that includes itself) counts as one object: building it
    // reports the problem.
    size_t ObjectsOf(const std::string& resolved) {
        std::string error;
        PrefabFile* f = LoadPrefab(resolved, error);
        // Past the nesting the build allows, the build reports it.
        if (!f || f->counting == 1 || _countDepth >= SceneLoader::kMaxDepth) return 1;
        // Each prefab is counted once and the result reused, so files that include one another
        // many times do not multiply the work. The mark 1 stays set during the recursion, which is
        // how a prefab that includes itself is noticed.
        if (f->counting == 0) {
            f->counting = 1;
            ++_countDepth;
            const size_t n = CountObjects(f->doc, resolved);
            --_countDepth;
            f = &_prefabs.find(resolved)->second;
            f->objects = n;
            f->counting = 2;
        }
        return f->objects;
    }
    // Mirrors what BuildObject creates. A prefab node takes over the prefab's count instead of
    // adding to it, because the prefab's root is the instance's object. If a prefab makes 3
    // objects and the instance lists one more child, the result is 4.
    size_t CountObjects(const json& node, const std::string& file) {
        if (!node.is_object()) return 1;
        size_t n = 1;
        if (auto p = node.find("prefab"); p != node.end() && p->is_string()) {
            std::string error;
            if (auto resolved = ResolvePrefab(p->get<std::string>(), file, error)) n = ObjectsOf(*resolved);
        }
        if (auto c = node.find("children"); c != node.end() && c->is_array())
            for (const json& child : *c) n = std::min(n + CountObjects(child, file), kCountCap);
        return n;
    }
    // Nested prefabs can multiply counts exponentially, so sums stop here. As each term is at most
    // a quarter of the range, adding two of them cannot wrap around.
    static constexpr size_t kCountCap = std::numeric_limits<size_t>::max() / 4;  // 32 bits on WebAssembly
    int _countDepth = 0;
    std::unordered_map<std::string, PrefabFile> _prefabs;    // by resolved path
    std::unordered_map<std::string, std::string> _resolved;  // "name\0referencing file" -> resolved path
    // Counts creations over the whole load, across all prefabs, and does not go down.
    size_t _created = 0;
    bool _trustedPrefab = false;
    std::string _sourcePointer;  // where the top file holds the object built next
    // Holds only objects written in the top file. Objects from inside a prefab have no entry, so
    // their children get no pointer either.
    std::unordered_map<const GameObject*, std::string> _pointers;
};

// The single exit for errors to the caller. Names and keys from the file may be part of the
// message, so it is escaped to stay on one line.
LoadResult Fail(std::string msg) {
    LoadResult r;
    r.error = jsonfile::OneLine(std::move(msg));
    return r;
}

// Refuses a load while the scene walks its hook lists or another load runs hooks.
std::string RefuseInsideHooks(const Scene& scene, const std::string& file) {
    // An empty string means the load may go ahead.
    if (!scene.walking() && g_loadsInProgress == 0) return {};
    return file + ": a scene cannot be loaded from inside a hook (it would free the objects being walked); "
                  "use SceneManager::LoadScene, which loads at the end of the frame";
}

// Tied to scope, so the counter goes down again on every return path, including the early failures
// in LoadInto.
struct LoadGuard {
    LoadGuard() { ++g_loadsInProgress; }
    ~LoadGuard() { --g_loadsInProgress; }
};

// `resolvedFile`: where the file named `file` was found (empty: `file` itself).
LoadResult LoadInto(Scene& scene, const std::string& text, const std::string& file, bool replace,
                    const std::string& resolvedFile = {}) {
    if (std::string refusal = RefuseInsideHooks(scene, file); !refusal.empty()) return Fail(refusal);
    LoadGuard guard;
    json doc;
    try {
        // Parsing comes before staging, so a file with a syntax error leaves the scene untouched.
        doc = ParseFile(text, file, false);
    } catch (const LocatedError& e) {
        return Fail(e.what());
    }
    // Relative prefab names and the allowed folder depend on where the file was found, while
    // messages keep the name the caller used.
    const std::string& found = resolvedFile.empty() ? file : resolvedFile;
    Builder b(scene, FolderOf(found));
    b.SetTopFile(file, found);
    std::vector<std::function<void(Scene&)>> sections;
    scene.BeginStaging();
    try {
        b.BuildScene(doc, file);
        sections = b.ReadSections(doc, file);
    } catch (const std::exception& e) {
        // Staging is ended before the built objects are discarded, and the same order is kept in
        // InstantiatePrefab.
        scene.EndStaging();
        scene.Discard(b.roots);
        // Objects built before the failing one are in `roots`; the failing one itself may be
        // orphaned in the scene's list: discard every staged object that is not live.
        scene.DiscardStagedOrphans();
        return Fail(e.what());
    }
    scene.EndStaging();
    // The existing objects are removed only after the new ones are built and the sections read, so
    // a failure up to this point keeps the current scene.
    if (replace) scene.Clear();
    try {
        // `doc` must still be alive here, because appliers made from handlers point into it.
        for (auto& apply : sections) apply(scene);
    } catch (const std::exception& e) {
        // Only a handler of the older form can still fail here.
        scene.Discard(b.roots);
        return Fail(file + ": " + e.what());
    }
    // The path and the settings are in place before Commit, so hooks that run during it find the
    // new scene's values.
    if (replace) scene.SetPath(file);
    scene.Commit(b.roots);
    LoadResult r;
    r.ok = true;
    r.roots = b.roots;
    r.sourceObjects = std::move(b.sourceObjects);
    return r;
}

}  // namespace

// Registering a name again replaces the earlier entry, whether that was a reader or a handler.
void SceneLoader::RegisterSectionReader(const std::string& name, SectionReader reader) {
    Sections()[name] = Section{std::move(reader), {}};
}

void SceneLoader::RegisterComponentCheck(const std::string& typeName, ComponentCheck check) {
    Checks()[typeName].push_back(std::move(check));
}

size_t SceneLoader::objectLimit() { return ObjectLimit(); }
void SceneLoader::SetObjectLimit(size_t limit) { Scene::SetObjectLimit(limit); }

void SceneLoader::RegisterSection(const std::string& name, SectionHandler handler) {
    Sections()[name] = Section{{}, std::move(handler)};
}

// The path is not looked up on disk. It names the text in messages, and its folder serves for
// finding prefabs beside it.
LoadResult SceneLoader::AddSceneText(Scene& scene, const std::string& text, const std::string& virtualPath) {
    return LoadInto(scene, text, virtualPath, false);
}

LoadResult SceneLoader::LoadSceneText(Scene& scene, const std::string& text, const std::string& file) {
    // The text is already given, so the file need not exist. If it is not found, an empty string
    // makes LoadInto fall back to the name itself.
    auto resolved = Assets::Resolve(file);
    return LoadInto(scene, text, file, true, resolved ? *resolved : std::string());
}

static LoadResult LoadPath(Scene& scene, const std::string& path, bool replace) {
    // Checked before touching the disk. LoadInto repeats the test because the functions that take
    // text call it directly.
    if (std::string refusal = RefuseInsideHooks(scene, path); !refusal.empty()) return Fail(refusal);
    auto resolved = Assets::Resolve(path);
    if (!resolved) return Fail(path + ": file does not exist");
    std::string error;
    auto text = Assets::ReadText(*resolved, &error);
    if (!text) return Fail(path + ": " + error);
    LoadResult r = LoadInto(scene, *text, path, replace, *resolved);
    return r;
}

LoadResult SceneLoader::LoadScene(Scene& scene, const std::string& path) { return LoadPath(scene, path, true); }
LoadResult SceneLoader::AddScene(Scene& scene, const std::string& path) { return LoadPath(scene, path, false); }

LoadResult SceneLoader::InstantiatePrefab(Scene& scene, const std::string& path, Transform* parent) {
    // No folder is allowed yet; the Builder sets it from the place where the requested prefab is
    // found.
    Builder b(scene, {});
    scene.BeginStaging();
    GameObject* g = nullptr;
    try {
        g = b.BuildPrefabRoot(path, parent, "");
    } catch (const std::exception& e) {
        scene.EndStaging();
        scene.Discard(b.roots);
        scene.DiscardStagedOrphans();
        return Fail(e.what());
    }
    scene.EndStaging();
    // The prefab was built under `parent` while staging; only its root is passed on, and its
    // descendants hang below it.
    scene.Commit({g});
    LoadResult r;
    r.ok = true;
    r.roots = {g};
    return r;
}

void SceneLoader::InstallAsLoader(Scene& scene) {
    // The hook returns only a bool, so the message is logged here before it is lost.
    scene.loader = [](Scene& s, const std::string& path) {
        LoadResult r = LoadScene(s, path);
        if (!r) Log::Error("scene load failed: ", r.error);
        return r.ok;
    };
}

}  // namespace engine
