#pragma once
// Scene and prefab files (JSON). A scene file holds `objects` (a tree) and optional settings
// sections (`physics`, registered by modules); a prefab file holds one object. Every error
// fails the whole load with one message naming file, object path and key; nothing half-built
// stays in the scene.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

class Scene;
class GameObject;
class Transform;

struct LoadResult {
    bool ok = false;
    std::string error;  // "file: object path: key: message"
    std::vector<GameObject*> roots;
    explicit operator bool() const { return ok; }
};

class SceneLoader {
public:
    // Replaces the scene's objects (all but DontDestroyOnLoad ones) with the file's, then runs
    // Awake/OnEnable. On failure the scene is left as it was.
    static LoadResult LoadScene(Scene& scene, const std::string& path);
    // Adds the file's objects to the scene (without clearing it).
    static LoadResult AddScene(Scene& scene, const std::string& path);
    // Parses scene text directly (tests); `virtualPath` names it in messages and anchors
    // relative prefab paths.
    static LoadResult AddSceneText(Scene& scene, const std::string& text, const std::string& virtualPath);
    // Instantiates a prefab file under `parent` (or at the root).
    static LoadResult InstantiatePrefab(Scene& scene, const std::string& path, Transform* parent = nullptr);

    // A settings section of scene files, e.g. "physics". The handler throws
    // std::runtime_error("key: message") on bad values.
    using SectionHandler = std::function<void(Scene&, const nlohmann::json&)>;
    static void RegisterSection(const std::string& name, SectionHandler handler);

    // Installs LoadScene as the scene's end-of-frame loader (SceneManager loads).
    static void InstallAsLoader(Scene& scene);
};

}  // namespace engine
