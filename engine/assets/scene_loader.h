#pragma once
// Scene and prefab files (JSON). A scene file holds `objects` (a tree) and optional settings
// sections (`physics`, registered by modules); a prefab file holds one object. Every error
// fails the whole load with one message naming file, object path and key; nothing half-built
// stays in the scene, and a scene load that fails leaves the old scene as it was: the new
// objects and every settings section are built and checked before the old scene is cleared.
//
// Limits: a hierarchy deeper than kMaxDepth levels and a load that would create more than
// objectLimit() objects (prefabs included) are refused. Prefab paths resolve only inside the
// assets folder or the folder of the file the load started from.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

class Scene;
class GameObject;
class Transform;
class Component;

struct LoadResult {
    bool ok = false;
    std::string error;  // "file: object path: key: message"
    std::vector<GameObject*> roots;
    // The objects written in the loaded file itself (not inside its prefabs), by JSON pointer
    // to where the file holds them ("/objects/2/children/0"); a prefab instance is listed as
    // its root object.
    std::vector<std::pair<std::string, GameObject*>> sourceObjects;
    explicit operator bool() const { return ok; }
};

class SceneLoader {
public:
    static constexpr int kMaxDepth = 256;

    // Replaces the scene's objects (all but DontDestroyOnLoad ones) with the file's, then runs
    // Awake/OnEnable. On failure the scene is left as it was. Refused from inside a hook (a
    // component's Update, say), whose walk would lose the objects under it: there use
    // SceneManager::LoadScene, which loads at the end of the frame.
    static LoadResult LoadScene(Scene& scene, const std::string& path);
    // Adds the file's objects to the scene (without clearing it). Refused from inside a hook,
    // like LoadScene.
    static LoadResult AddScene(Scene& scene, const std::string& path);
    // Parses scene text directly (tests); `virtualPath` names it in messages and anchors
    // relative prefab paths.
    static LoadResult AddSceneText(Scene& scene, const std::string& text, const std::string& virtualPath);
    // Replaces the scene's objects with those of scene text (an editor's unsaved file), like
    // LoadScene; `file` names it in messages and anchors its relative prefab paths.
    static LoadResult LoadSceneText(Scene& scene, const std::string& text, const std::string& file);
    // Instantiates a prefab file under `parent` (or at the root).
    static LoadResult InstantiatePrefab(Scene& scene, const std::string& path, Transform* parent = nullptr);

    // A settings section of scene files, e.g. "physics". The reader checks the section and
    // returns what applies it; it throws std::runtime_error("key: message") on bad values. Every
    // section of a file is read before the old scene is cleared, and applied after.
    using SectionReader = std::function<std::function<void(Scene&)>(const nlohmann::json&)>;
    static void RegisterSectionReader(const std::string& name, SectionReader reader);
    // The older form: checks and applies in one call, after the old scene was cleared (so a bad
    // value there leaves an empty scene). Prefer RegisterSectionReader.
    using SectionHandler = std::function<void(Scene&, const nlohmann::json&)>;
    static void RegisterSection(const std::string& name, SectionHandler handler);

    // A check of a component type's values once its fields are read (a mesh name that must
    // exist, say). It throws LoadError(field, message); the load fails naming file, object
    // and "Type.field".
    using ComponentCheck = std::function<void(const Component&)>;
    static void RegisterComponentCheck(const std::string& typeName, ComponentCheck check);

    // The most objects one load may create, prefab instances included.
    static size_t objectLimit();
    static void SetObjectLimit(size_t limit);

    // Installs LoadScene as the scene's end-of-frame loader (SceneManager loads).
    static void InstallAsLoader(Scene& scene);
};

}  // namespace engine
