#pragma once
// Live reload: while a level runs, the files it is made from (the scene file and every prefab
// it names, nested ones included) are watched, and when one changes on disk the level is
// loaded again between frames, with the main camera where it was. A file that no longer loads
// leaves the running level as it is; the error is kept (and shown on screen) until a load
// succeeds.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace editor {

// The files a scene file is made from, with the time and size each had when last looked at.
class SceneFiles {
public:
    // Collects the scene file and the prefabs it names (asset paths or files).
    void Collect(const std::string& scenePath);
    // Whether a file changed (or appeared, or went) since Collect or the last Changed that
    // said so.
    bool Changed();
    // Takes the files as they are now as seen (after writing one of them ourselves).
    void MarkSeen();
    const std::vector<std::string>& files() const { return _files; }

private:
    struct Stamp {
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const std::string& file);
    std::vector<std::string> _files;
    std::vector<Stamp> _stamps;
};

class LiveReload {
public:
    static constexpr double kInterval = 0.25;  // seconds between looks at the files

    LiveReload(engine::Scene& scene, std::string scenePath);
    ~LiveReload();
    LiveReload(const LiveReload&) = delete;
    LiveReload& operator=(const LiveReload&) = delete;

    // Call between frames with the real time in seconds: looks at the files every kInterval
    // and reloads when one changed. Returns whether the level was reloaded.
    bool Poll(double now);
    // Replaces the default reload (a scene load of the file); returns false with the error.
    std::function<bool(std::string& error)> reload;
    // The last failed reload's message ("" once a reload succeeded).
    const std::string& error() const { return _error; }
    // Files written by the program itself: not a change to reload for.
    void MarkSeen() { _files.MarkSeen(); }
    SceneFiles& files() { return _files; }
    // Shows the error at the top of the screen while there is one (on by default).
    bool showError = true;

private:
    bool Reload();

    engine::Scene& _scene;
    std::string _path;
    SceneFiles _files;
    double _nextLook = -1;
    std::string _error;
    int _overlay = 0;
};

}  // namespace editor
