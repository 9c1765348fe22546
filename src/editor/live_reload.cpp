/*
 * Watches the files a running level is made from and loads the level again when one changes.
 * Collect walks from the scene file through the prefabs it names and stamps what it reaches; Poll
 * has Changed compare those stamps with the disk, and a difference leads to Reload. Reload
 * collects again whether or not the load worked, so a file that fails to load is tried again after
 * its next change, not on each look. The failure message stays in `_error`, which the overlay
 * callback draws until a load succeeds.
 */
#include "src/editor/live_reload.h"

#include <imgui.h>

#include <nlohmann/json.hpp>
#include <set>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/overlay.h"

namespace editor {

namespace {

// Every "prefab" value inside a scene or prefab file.
void CollectPrefabNames(const nlohmann::json& j, std::vector<std::string>& out, int depth = 0) {
    if (depth > 256) return;
    if (j.is_object()) {
        if (j.contains("prefab") && j["prefab"].is_string()) out.push_back(j["prefab"].get<std::string>());
        for (const auto& v : j) CollectPrefabNames(v, out, depth + 1);
    } else if (j.is_array()) {
        for (const auto& v : j) CollectPrefabNames(v, out, depth + 1);
    }
}

}  // namespace

// A missing file gets the default stamp, so a file that appears or goes shows up as a stamp that
// differs.
SceneFiles::Stamp SceneFiles::StampOf(const std::string& file) {
    Stamp s;
    std::error_code ec;
    s.time = std::filesystem::last_write_time(file, ec);
    if (ec) return {};
    s.size = std::filesystem::file_size(file, ec);
    s.exists = !ec;
    return s;
}

void SceneFiles::Collect(const std::string& scenePath) {
    _files.clear();
    auto top = engine::Assets::Resolve(scenePath);
    if (!top) {
        _stamps.clear();
        return;
    }
    const std::string trusted = std::filesystem::path(*top).parent_path().string();
    std::set<std::string> seen;
    std::vector<std::string> queue{*top};
    while (!queue.empty()) {
        std::string file = queue.back();
        queue.pop_back();
        // Two prefabs naming each other would otherwise be queued forever; a prefab used ten times
        // is read and stamped once.
        if (!seen.insert(file).second) continue;
        // Listed before it is read, so a file with broken JSON is still watched and its repair is
        // noticed.
        _files.push_back(file);
        auto text = engine::Assets::ReadText(file);
        if (!text) continue;
        nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
        if (j.is_discarded()) continue;
        std::vector<std::string> names;
        CollectPrefabNames(j, names);
        for (const std::string& name : names) {
            std::string error;
            if (auto resolved = engine::Assets::ResolveConfined(name, file, {trusted.empty() ? "." : trusted}, error))
                queue.push_back(*resolved);
        }
    }
    MarkSeen();
}

void SceneFiles::MarkSeen() {
    // `_stamps[i]` belongs to `_files[i]`: Changed walks both with one index, so the two must keep
    // the same length.
    _stamps.clear();
    for (const std::string& f : _files) _stamps.push_back(StampOf(f));
}

bool SceneFiles::Changed() {
    bool changed = false;
    for (size_t i = 0; i < _files.size(); ++i) {
        Stamp now = StampOf(_files[i]);
        if (!(now == _stamps[i])) {
            // Storing the new stamp makes one change count once. The loop goes on after a hit, so
            // files saved together give one reload.
            _stamps[i] = now;
            changed = true;
        }
    }
    return changed;
}

LiveReload::LiveReload(engine::Scene& scene, std::string scenePath) : _scene(scene), _path(std::move(scenePath)) {
    _files.Collect(_path);
    _overlay = engine::Overlay::Add(
        [this](engine::Scene&) {
            if (!showError || _error.empty()) return;
            ImDrawList* dl = ImGui::GetForegroundDrawList();
            const float size = 18;
            ImFont* font = engine::Overlay::Font(size);
            const std::string text = "Reload failed: " + _error;
            const float width = static_cast<float>(engine::Screen::width()) - 20;
            ImVec2 extent = font ? font->CalcTextSizeA(size, FLT_MAX, width, text.c_str()) : ImVec2(width, size);
            // The box reaches 4 pixels past the text, which starts at 10, 10: a text 300 wide and
            // 18 high gets a box from 6, 6 to 314, 32.
            dl->AddRectFilled(ImVec2(6, 6), ImVec2(14 + extent.x, 14 + extent.y), IM_COL32(110, 16, 16, 230), 4);
            dl->AddText(font, size, ImVec2(10, 10), IM_COL32(255, 236, 236, 255), text.c_str(), nullptr, width);
        },
        900);
}

LiveReload::~LiveReload() { engine::Overlay::Remove(_overlay); }

bool LiveReload::Poll(double now) {
    if (now < _nextLook) return false;
    _nextLook = now + kInterval;
    if (!_files.Changed()) return false;
    return Reload();
}

bool LiveReload::Reload() {
    // The camera is where the person looking at the level put it: it stays there.
    engine::Camera* camera = engine::Camera::main(_scene);
    const bool keepCamera = camera != nullptr;
    engine::Vector3 position;
    engine::Quaternion rotation;
    if (keepCamera) {
        position = camera->transform().position();
        rotation = camera->transform().rotation();
    }
    std::string error;
    bool ok;
    if (reload) {
        ok = reload(error);
    } else {
        engine::LoadResult r = engine::SceneLoader::LoadScene(_scene, _path);
        ok = r.ok;
        error = r.error;
    }
    // The prefabs named may have changed with the file.
    _files.Collect(_path);
    if (!ok) {
        // The same message is logged once, however often the file is saved with the same mistake.
        if (error != _error) engine::Log::Warning("live reload: ", error);
        _error = error;
        return false;
    }
    _error.clear();
    // The load may have replaced the camera, so it is looked up again instead of using `camera`
    // from before.
    if (keepCamera)
        if (engine::Camera* now = engine::Camera::main(_scene)) {
            now->transform().SetPositionAndRotation(position, rotation);
        }
    engine::Log::Info("live reload: ", _path, " reloaded");
    return true;
}

}  // namespace editor
