#include "engine/assets/scene_loader.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/assets/assets.h"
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

std::map<std::string, SceneLoader::SectionHandler>& Sections() {
    static std::map<std::string, SceneLoader::SectionHandler> s;
    return s;
}

struct Scope {
    std::unordered_map<std::string, GameObject*> ids;
    std::string idPrefix;  // prepended to ids to form scene ids
    bool assignIds = true;
};

struct Fixup {
    RefFixup ref;
    std::string where;  // "file: object path"
};

const char* kObjectKeys[] = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                             "components", "children", "prefab"};

json ParseFile(const std::string& text, const std::string& file) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> keep from "parse error"
        size_t p = what.find("parse error");
        throw LocatedError(file + ": " + (p == std::string::npos ? what : what.substr(p)));
    }
}

class Builder {
public:
    explicit Builder(Scene& scene) : _scene(scene) {}

    std::vector<GameObject*> roots;

    void BuildScene(const json& doc, const std::string& file) {
        if (!doc.is_object()) throw LocatedError(file + ": expected a JSON object with \"objects\"");
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() == "objects") continue;
            if (!Sections().count(it.key()))
                throw LocatedError(file + ": " + it.key() + ": unknown scene section");
        }
        Scope* scope = NewScope("", true);
        if (doc.contains("objects")) {
            const json& objs = doc["objects"];
            if (!objs.is_array()) throw LocatedError(file + ": objects: expected an array of objects");
            for (size_t i = 0; i < objs.size(); ++i)
                roots.push_back(BuildObject(objs[i], nullptr, scope, file, "objects[" + std::to_string(i) + "]"));
        }
        ResolveFixups();
    }

    GameObject* BuildPrefabRoot(const std::string& path, Transform* parent, const std::string& referencing) {
        json j = json::object();
        j["prefab"] = path;
        Scope* scope = NewScope("", true);
        GameObject* g = BuildObject(j, parent, scope, referencing.empty() ? path : referencing, "prefab");
        roots.push_back(g);
        ResolveFixups();
        return g;
    }

    void ApplySections(const json& doc, const std::string& file) {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() == "objects") continue;
            try {
                Sections()[it.key()](_scene, it.value());
            } catch (const std::exception& e) {
                throw LocatedError(file + ": " + it.key() + ": " + e.what());
            }
        }
    }

private:
    Scope* NewScope(std::string prefix, bool assign) {
        _scopes.push_back(std::make_unique<Scope>());
        _scopes.back()->idPrefix = std::move(prefix);
        _scopes.back()->assignIds = assign;
        return _scopes.back().get();
    }

    static std::string DisplayName(const json& j, const std::string& fallback) {
        if (j.is_object() && j.contains("name") && j["name"].is_string()) return j["name"].get<std::string>();
        return fallback;
    }

    GameObject* BuildObject(const json& j, Transform* parent, Scope* scope, const std::string& file,
                            const std::string& fallbackPath) {
        std::string where = file + ": " + ObjectPath(parent, DisplayName(j, fallbackPath));
        if (!j.is_object()) throw LocatedError(where + ": expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : kObjectKeys) known = known || it.key() == k;
            if (!known) throw LocatedError(where + ": " + it.key() + ": unknown object key");
        }
        GameObject* g = nullptr;
        if (j.contains("prefab")) {
            if (!j["prefab"].is_string()) throw LocatedError(where + ": prefab: expected a file name");
            std::string rel = j["prefab"].get<std::string>();
            auto resolved = Assets::Resolve(rel, file);
            if (!resolved) throw LocatedError(where + ": prefab: file '" + rel + "' does not exist");
            for (auto& s : _prefabStack)
                if (s == *resolved) throw LocatedError(where + ": prefab: '" + rel + "' includes itself");
            auto text = Assets::ReadText(*resolved);
            if (!text) throw LocatedError(where + ": prefab: cannot read '" + rel + "'");
            json pj = ParseFile(*text, *resolved);
            std::string outerId = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
            Scope* inner = NewScope(outerId.empty() ? "" : scope->idPrefix + outerId + "/",
                                    scope->assignIds && !outerId.empty());
            _prefabStack.push_back(*resolved);
            g = BuildObject(pj, parent, inner, *resolved, DisplayName(j, DisplayName(pj, "prefab")));
            _prefabStack.pop_back();
            if (!outerId.empty()) g->SetSceneId("");  // the instance's own id replaces the prefab's
            ApplyKeys(*g, j, scope, file, where, true);
        } else {
            g = &_scene.CreateGameObject(DisplayName(j, "GameObject"), parent);
            ApplyKeys(*g, j, scope, file, where, false);
        }
        return g;
    }

    std::string ObjectPath(Transform* parent, const std::string& name) const {
        std::string p = name;
        for (Transform* t = parent; t; t = t->parent()) p = t->gameObject().name() + "/" + p;
        return p;
    }

    void ApplyKeys(GameObject& g, const json& j, Scope* scope, const std::string& file, const std::string& where,
                   bool isOverride) {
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
                g.transform().SetLocalRotation(math::Euler(v3));
            }
            if (j.contains("scale")) {
                ReadValue(ValueTypeOf<Vector3>(), &v3, j["scale"], ctx, "scale");
                g.transform().SetLocalScale(v3);
            }
            if (j.contains("components")) {
                const json& comps = j["components"];
                if (!comps.is_array()) throw LoadError("components", "expected an array");
                std::map<const TypeInfo*, int> seen;
                for (size_t i = 0; i < comps.size(); ++i) {
                    const json& cj = comps[i];
                    std::string ck = "components[" + std::to_string(i) + "]";
                    if (!cj.is_object()) throw LoadError(ck, "expected an object");
                    if (!cj.contains("type") || !cj["type"].is_string()) throw LoadError(ck + ".type", "expected a type name");
                    std::string typeName = cj["type"].get<std::string>();
                    const TypeInfo* type = TypeRegistry::Get().Find(typeName);
                    if (!type || !type->isInstance || type->name == "GameObject")
                        throw LoadError(ck + ".type", "unknown component type '" + typeName + "'");
                    int nth = seen[type]++;
                    Component* c = nullptr;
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
                    std::string prefix = nth ? typeName + "#" + std::to_string(nth) : typeName;
                    ReadFields(*type, c, cj, ctx, prefix, {"type"});
                }
            }
        } catch (const LoadError& e) {
            throw LocatedError(where + ": " + e.key + ": " + e.what());
        }
        for (auto& r : refs) _fixups.push_back({std::move(r), where});
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array()) throw LocatedError(where + ": children: expected an array");
            for (size_t i = 0; i < ch.size(); ++i)
                BuildObject(ch[i], &g.transform(), scope, file, "children[" + std::to_string(i) + "]");
        }
    }

    void ResolveFixups() {
        for (auto& f : _fixups) {
            RefFixup& r = f.ref;
            std::string where = f.where + ": " + r.key;
            const Scope* scope = static_cast<const Scope*>(r.scope);
            auto it = scope->ids.find(r.id);
            if (it == scope->ids.end()) throw LocatedError(where + ": no object with id '" + r.id + "'");
            GameObject* g = it->second;
            Object* target = g;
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
            if (!r.type->refAccepts(target))
                throw LocatedError(where + ": '" + r.id + "' is not of the referenced type");
            r.type->refSet(r.dst, target);
            if (r.binding) {
                Object* self = nullptr;
                const MethodInfo* m = FindBindingMethod(target, r.binding->method, self);
                std::string bkey = where.substr(0, where.size() - std::string(".target").size());
                if (!m) throw LocatedError(bkey + ".method: no method \"" + r.binding->method + "\" on '" + r.id + "'");
                if (r.arg) {
                    if (m->params.size() != 1)
                        throw LocatedError(bkey + ".arg: method \"" + m->name + "\" takes " +
                                           std::to_string(m->params.size()) + " arguments");
                    try {
                        r.binding->arg = JsonToAny(*m->params[0], *r.arg, "arg",
                                                   [&](const std::string& id, const std::string&) -> Object* {
                                                       auto i2 = scope->ids.find(id);
                                                       return i2 == scope->ids.end() ? nullptr : i2->second;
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
    std::vector<std::unique_ptr<Scope>> _scopes;
    std::vector<Fixup> _fixups;
    std::vector<std::string> _prefabStack;
};

LoadResult Fail(std::string msg) {
    LoadResult r;
    r.error = std::move(msg);
    return r;
}

LoadResult LoadInto(Scene& scene, const std::string& text, const std::string& file, bool replace) {
    json doc;
    try {
        doc = ParseFile(text, file);
    } catch (const LocatedError& e) {
        return Fail(e.what());
    }
    Builder b(scene);
    scene.BeginStaging();
    try {
        b.BuildScene(doc, file);
    } catch (const std::exception& e) {
        scene.EndStaging();
        scene.Discard(b.roots.empty() ? std::vector<GameObject*>{} : b.roots);
        // Objects built before the failing one are in `roots`; the failing one itself may be
        // orphaned in the scene's list: discard every staged object that is not live.
        scene.DiscardStagedOrphans();
        return Fail(e.what());
    }
    scene.EndStaging();
    if (replace) scene.Clear();
    try {
        b.ApplySections(doc, file);
    } catch (const std::exception& e) {
        scene.Discard(b.roots);
        return Fail(e.what());
    }
    if (replace) scene.SetPath(file);
    scene.Commit(b.roots);
    LoadResult r;
    r.ok = true;
    r.roots = b.roots;
    return r;
}

}  // namespace

void SceneLoader::RegisterSection(const std::string& name, SectionHandler handler) {
    Sections()[name] = std::move(handler);
}

LoadResult SceneLoader::AddSceneText(Scene& scene, const std::string& text, const std::string& virtualPath) {
    return LoadInto(scene, text, virtualPath, false);
}

static LoadResult LoadPath(Scene& scene, const std::string& path, bool replace) {
    auto resolved = Assets::Resolve(path);
    if (!resolved) return Fail(path + ": file does not exist");
    auto text = Assets::ReadText(*resolved);
    if (!text) return Fail(path + ": cannot read the file");
    LoadResult r = LoadInto(scene, *text, path, replace);
    return r;
}

LoadResult SceneLoader::LoadScene(Scene& scene, const std::string& path) { return LoadPath(scene, path, true); }
LoadResult SceneLoader::AddScene(Scene& scene, const std::string& path) { return LoadPath(scene, path, false); }

LoadResult SceneLoader::InstantiatePrefab(Scene& scene, const std::string& path, Transform* parent) {
    Builder b(scene);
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
    scene.Commit({g});
    LoadResult r;
    r.ok = true;
    r.roots = {g};
    return r;
}

void SceneLoader::InstallAsLoader(Scene& scene) {
    scene.loader = [](Scene& s, const std::string& path) {
        LoadResult r = LoadScene(s, path);
        if (!r) Log::Error("scene load failed: ", r.error);
        return r.ok;
    };
}

}  // namespace engine
