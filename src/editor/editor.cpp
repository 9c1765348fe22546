/*
 * Edits a level by changing its JSON document and rebuilding the running scene from it. Commands
 * such as Place and RotateSelection write to _doc inside a batch, then call Changed, which either
 * requests a rebuild or only repeats the script checks. BetweenFrames polls the watched files,
 * performs a requested change of mode, rebuilds and places the camera, in that order. Build hands
 * the new objects to Adopt, which refills the maps between document paths and live objects.
 * FileValue goes the other way and turns live values into the file's JSON.
 */
#include "src/editor/editor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "src/scripting/scene_check.h"
#include "src/scripting/trigger_overlay.h"

namespace editor {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

namespace detail {

// --- values of the running game as a scene file writes them ----------------------------------

Json ToOrdered(const nlohmann::json& j) { return Json::parse(j.dump()); }

// Declared ahead because the two functions call each other: a record compares its fields with
// RecordDefaults, which writes a fresh record through FileValue.
Json FileValue(const engine::ValueType& t, const void* p, const Json* existing);

// Every designer field of a record, as a scene file writes it.
Json RecordDefaults(const engine::ValueType& t) {
    // A type that cannot be created yields an empty object; the record case then finds no default
    // for its fields and writes them all.
    if (!t.create) return Json::object();
    void* value = t.create();
    // Passing null for `existing` writes every field and also ends the recursion, because the
    // record case asks for defaults only when `existing` is given.
    Json j = FileValue(t, value, nullptr);
    t.destroy(value);
    return j;
}

// A value as the scene file would hold it: references as {"ref": id}, records with only the
// fields the file already names or that differ from the record's defaults (`existing` is what
// the file holds now, or null).
Json FileValue(const engine::ValueType& t, const void* p, const Json* existing) {
    using engine::ValueKind;
    // The field and list accessors take a mutable pointer; the value is only read here.
    void* mp = const_cast<void*>(p);
    switch (t.kind) {
        case ValueKind::Ref: {
            engine::Object* o = t.refGet(p);
            const GameObject* g = dynamic_cast<const GameObject*>(o);
            if (!g)
                if (auto* c = dynamic_cast<const engine::Component*>(o)) g = &c->gameObject();
            // Scene files refer to objects by id, so a target without one is written as null, just
            // like an empty reference. SetReference gives its target an id first for this reason.
            if (!g || g->sceneId().empty()) return nullptr;
            Json r = Json::object();
            r["ref"] = g->sceneId();
            // The live reference does not say whether the file named a component, so that key is
            // carried over from the old text.
            if (existing && existing->is_object() && existing->contains("component")) r["component"] = (*existing)["component"];
            return r;
        }
        case ValueKind::Record: {
            const Json defaults = existing ? RecordDefaults(t) : Json();
            Json out = Json::object();
            for (const engine::FieldInfo& f : t.fields) {
                if (!f.designer || f.type->kind == ValueKind::Opaque) continue;
                const Json* had = existing && existing->is_object() && existing->contains(f.name) ? &(*existing)[f.name] : nullptr;
                Json v = FileValue(*f.type, f.Get(mp), had);
                // A field is left out only if the file did not name it and it equals the default.
                // A field with default 0.2 stays out until it becomes 0.3; once named, it is still
                // written after going back to 0.2. The comparison is fair because an unnamed field
                // is written in full, without `existing`, exactly as the defaults are.
                if (!existing || had || !defaults.contains(f.name) || defaults[f.name] != v) out[f.name] = std::move(v);
            }
            return out;
        }
        case ValueKind::List: {
            Json out = Json::array();
            const size_t n = t.listSize(p);
            for (size_t i = 0; i < n; ++i) {
                // Elements are matched with the file's by index alone, so after an insertion in
                // the middle the later ones are compared with their former neighbours' entries.
                const Json* had = existing && existing->is_array() && i < existing->size() ? &(*existing)[i] : nullptr;
                // Elements the file did not have yet are written minimally against an empty one.
                static const Json kNew = Json::object();
                out.push_back(FileValue(*t.element, t.listAt(mp, i), had ? had : &kNew));
            }
            return out;
        }
        case ValueKind::Event: {
            Json out = ToOrdered(engine::WriteValue(t, p, engine::WriteContext{false}));
            for (size_t i = 0; i < out.size(); ++i) {
                // The engine writes an event's target as a bare id string, while the scene file
                // holds {"ref": id}.
                if (out[i].contains("target") && out[i]["target"].is_string()) out[i]["target"] = Json{{"ref", out[i]["target"]}};
                if (existing && existing->is_array() && i < existing->size() && (*existing)[i].contains("arg"))
                    out[i]["arg"] = (*existing)[i]["arg"];
            }
            return out;
        }
        default: {
            Json j = ToOrdered(engine::WriteValue(t, p, engine::WriteContext{false}));
            JsonText::NormaliseNumbers(j);
            return j;
        }
    }
}

struct FieldStep {
    std::string key;
    long index = -1;  // an element of a list
};

// Splits a path as CollectRefs builds it: "points[2].Target" becomes the key "points", the index 2
// and the key "Target". Exactly one half of a step is meaningful; index -1 marks a key.
std::vector<FieldStep> ParseFieldPath(const std::string& path) {
    std::vector<FieldStep> out;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '.') {
            // Dots are skipped wherever they stand, so a leading dot, which CollectRefs produces
            // when it starts with an empty path, does no harm.
            ++i;
            continue;
        }
        if (path[i] == '[') {
            const size_t close = path.find(']', i);
            // An unclosed bracket ends the parse and keeps the steps found so far.
            if (close == std::string::npos) break;
            out.push_back({"", std::strtol(path.c_str() + i + 1, nullptr, 10)});
            i = close + 1;
            continue;
        }
        size_t end = path.find_first_of(".[", i);
        if (end == std::string::npos) end = path.size();
        out.push_back({path.substr(i, end - i), -1});
        i = end;
    }
    return out;
}

// The reference fields reachable from a value, with their paths.
void CollectRefs(const engine::ValueType& t, void* p, const std::string& path, std::vector<std::pair<std::string, engine::Object*>>& out) {
    using engine::ValueKind;
    if (t.kind == ValueKind::Ref) {
        // Empty references are listed too, with a null object.
        out.emplace_back(path, t.refGet(p));
    } else if (t.kind == ValueKind::Record) {
        for (const engine::FieldInfo& f : t.fields)
            if (f.designer) CollectRefs(*f.type, f.Get(p), path + "." + f.name, out);
    } else if (t.kind == ValueKind::List) {
        const size_t n = t.listSize(p);
        for (size_t i = 0; i < n; ++i) CollectRefs(*t.element, t.listAt(p, i), path + "[" + std::to_string(i) + "]", out);
    }
}

std::string Label(const engine::Object* o) {
    if (!o) return "none";
    if (auto* g = dynamic_cast<const GameObject*>(o)) return g->path();
    if (auto* c = dynamic_cast<const engine::Component*>(o)) return c->gameObject().path();
    return "object";
}

// The position of a component among those of the same type on its object: the second of two box
// colliders gives 1. Together with the type name it identifies a component both in the running
// object and in the file.
int NthOfType(const GameObject& g, const engine::Component* c) {
    int n = 0;
    for (const auto& other : g.components()) {
        if (other.get() == c) return n;
        if (other->type() == c->type()) ++n;
    }
    return n;
}

// The counter rises only on a matching type, because && stops before n++ otherwise. The same holds
// in EntryOf, so both count from 0 among components of one type.
engine::Component* NthComponent(GameObject& g, const std::string& type, int nth) {
    int n = 0;
    for (const auto& c : g.components())
        if (c->type() && c->type()->name == type && n++ == nth) return c.get();
    return nullptr;
}

// Returns a pointer into the document's own JSON, so finish reading it before changing the
// document. Null means that the object's entry does not list the component, even if the running
// object has it.
const Json* EntryOf(const Json& object, const std::string& type, int nth) {
    if (!object.contains("components") || !object["components"].is_array()) return nullptr;
    int n = 0;
    for (const auto& c : object["components"])
        if (c.is_object() && c.value("type", std::string()) == type && n++ == nth) return &c;
    return nullptr;
}

// To a multiple of `step`, exactly where the step is one over a whole number (0.001, 0.25,
// 0.1): 45 stays 45, not 45.000004, and 0.3 is the float nearest 0.3.
float SnapTo(float v, float step) {
    // For a step of 0.25 this is 4, and 1.13 becomes round(4.52) / 4 = 1.25. A step of 0.3 gives
    // 3, but 3 * 0.3 is not 1, so the plain rounding below is used and 1.0 becomes 0.9.
    const double per = std::round(1.0 / step);
    if (per >= 1 && std::fabs(per * step - 1) < 1e-6) return static_cast<float>(std::round(v * per) / per);
    return static_cast<float>(std::round(v / step) * step);
}

}  // namespace detail

using namespace detail;

std::vector<PaletteEntry> LoadPalette(std::string& error) {
    std::vector<PaletteEntry> out;
    auto file = engine::Assets::Resolve("editor/palette.json");
    auto text = file ? engine::Assets::ReadText(*file, &error) : std::nullopt;
    if (!text) {
        if (error.empty()) error = "editor/palette.json: file does not exist";
        return out;
    }
    // Parsing runs without exceptions; broken text yields a discarded value, which fails the
    // is_object test below and is reported like a wrong layout.
    Json j = Json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) {
        error = "editor/palette.json: expected {\"entries\": [...]}";
        return out;
    }
    for (const auto& e : j["entries"]) {
        if (!e.is_object()) continue;
        PaletteEntry p;
        p.group = e.value("group", std::string("Pieces"));
        p.name = e.value("name", std::string("Piece"));
        p.prefab = e.value("prefab", std::string());
        p.snap = e.value("snap", std::string());
        p.lift = e.value("lift", 0.0f);
        if (e.contains("object") && e["object"].is_object()) p.object = e["object"];
        out.push_back(std::move(p));
    }
    return out;
}

// --- lifetime and modes ------------------------------------------------------------------

Editor::Editor(engine::Scene& scene) : _scene(scene) {
    std::string error;
    _palette = LoadPalette(error);
    if (!error.empty()) engine::Log::Warning("editor: ", error);
    _inspector.title = "Fields";
    _inspector.visible = true;
    _inspector.onEdit = [this](GameObject& g, engine::Component* c, const engine::FieldInfo* f, const char* key) {
        // A held mouse button counts as a drag, which lets ValueEdited merge the stream of changes
        // into one undo step.
        ValueEdited(g, c, f, key, ImGui::IsMouseDown(0));
    };
    _overlay = engine::Overlay::Add([this](engine::Scene&) { Draw(); }, 800);
}

Editor::~Editor() {
    // The overlay callback captures `this`, so it has to be removed before the editor is gone.
    engine::Overlay::Remove(_overlay);
    if (_editing) TriggerOverlay::SetVisible(_overlayWasVisible);
}

void Editor::Start(const std::string& path, bool edit) {
    // Forgetting the watched path makes the next BetweenFrames build a new watcher, even for the
    // same file.
    _watched.clear();
    if (edit) {
        std::string error;
        if (_doc.Load(path, error)) _docOpen = true;
        else _status = error;
        // The switch is only requested here; BetweenFrames carries it out, so the scene is not
        // replaced in the middle of a frame.
        _wantEdit = _docOpen;
    }
}

std::string Editor::Title() const {
    std::string file = _docOpen ? _doc.path() : _scene.path();
    return "Platformer - " + file + (_docOpen && _doc.dirty() ? " *" : "") + (_editing ? " (editing, F3 plays)" : "");
}

bool Editor::BetweenFrames(double now) {
    // The watched files follow the scene the game shows (the loading screen loads the level).
    const std::string& current = _editing ? _doc.path() : _scene.path();
    if (!current.empty() && current != _watched) {
        _reload = std::make_unique<LiveReload>(_scene, current);
        _reload->reload = [this](std::string& error) { return FilesChanged(error); };
        _watched = current;
    }
    if (_reload) _reload->Poll(now);
    // F3 goes through the same request as Start and PlayFrom, and the request is cleared before it
    // is handled, so each one acts once.
    if (engine::Input::GetKeyDown(engine::KeyCode::F3)) _wantEdit = !_editing;
    if (_wantEdit) {
        const bool edit = *_wantEdit;
        _wantEdit.reset();
        if (edit && !_editing) EnterEdit();
        else if (!edit && _editing) EnterPlay();
    }
    // Commands merely set _rebuild, so several edits made in one frame cost a single build.
    if (_editing && _rebuild) Build();
    if (_editing) ApplyCamera();
    // EnterPlay sets the count to 2 and places the player at once. This line places it again in
    // the same call, leaving 1, and once more on the next call, where the count reaches 0 and
    // PlacePlayer drops the target.
    if (!_editing && _playerAt && _placeFrames-- > 0) PlacePlayer();
    return !_editing;
}

void Editor::EnterEdit() {
    // The document is loaded again only if none is open, or if the game has moved on to another
    // scene and nothing is unsaved. With unsaved edits the editor returns to the edited document,
    // whatever scene is playing.
    if (!_docOpen || (_doc.path() != _scene.path() && !_scene.path().empty() && !_doc.dirty())) {
        std::string error;
        // Loading into a local document leaves the current one untouched if the file cannot be
        // read.
        SceneDocument doc;
        const std::string path = _scene.path().empty() ? _doc.path() : _scene.path();
        if (!doc.Load(path, error)) {
            _status = error;
            return;
        }
        _doc = std::move(doc);
        _docOpen = true;
    }
    if (!_cameraSet) InitCamera();
    if (!Build()) return;
    _editing = true;
    // Adopt ran inside Build while _editing was still false and so left the canvases on; later
    // builds hide them there.
    HideInterface();
    _overlayWasVisible = TriggerOverlay::visible();
    TriggerOverlay::SetVisible(true);
    ApplyCamera();
}

void Editor::EnterPlay() {
    // Cleared before the build, because Adopt would otherwise switch off the canvases of the copy
    // that is about to be played.
    _editing = false;
    _drag = Drag::None;
    TriggerOverlay::SetVisible(_overlayWasVisible);
    Build();
    if (_playerAt) {
        _placeFrames = 2;
        PlacePlayer();
    }
}

void Editor::PlayFrom(const Vector3& world) {
    _playerAt = world;
    // Only records the wish; EnterPlay uses _playerAt after it has built the fresh scene, since a
    // player moved now would be replaced by that build.
    _wantEdit = false;
}

void Editor::PlacePlayer() {
    GameObject* player = nullptr;
    _scene.ForEachObject([&](GameObject& g) {
        if (!player && g.tag() == "Player") player = &g;
    });
    if (player) player->transform().SetPosition(*_playerAt);
    if (_placeFrames <= 0) _playerAt.reset();
}

bool Editor::Build() {
    _rebuild = false;
    std::string error;
    std::vector<std::pair<std::string, GameObject*>> objects;
    if (!_doc.Build(_scene, error, &objects)) {
        _status = error;
        return false;
    }
    Adopt(objects);
    return true;
}

// Takes the objects a build of the document made: maps file objects to them, checks the level
// again, keeps the selection that still exists.
void Editor::Adopt(const std::vector<std::pair<std::string, GameObject*>>& objects) {
    // Both maps describe the latest build only: _objects leads from a document path to its object,
    // _pathOf back again. Objects that a prefab brings in have no entry of their own and are
    // reached through PathOf.
    _objects.clear();
    _pathOf.clear();
    for (auto& [path, g] : objects) {
        _objects[path] = g;
        _pathOf[g] = path;
    }
    _findings.clear();
    CheckScripts(_scene, _doc.path(), _findings);
    // An undo or a reload may have removed selected objects; commands expect each selected path to
    // exist in the document.
    std::erase_if(_selection, [&](const std::string& p) { return !_doc.Find(p); });
    _inspected = nullptr;
    if (_editing) HideInterface();
}

// The game's interface (touch controls, menus) would cover the level while editing; the
// copy being edited is built again for play, so switching its canvases off loses nothing.
void Editor::HideInterface() {
    std::vector<engine::Canvas*> canvases;
    _scene.FindObjectsOfType(canvases, true);
    for (engine::Canvas* c : canvases) c->SetEnabled(false);
}

void Editor::Changed(bool rebuild) {
    if (rebuild) _rebuild = true;
    else {
        _findings.clear();
        // Without a rebuild Adopt does not run, so the checks are repeated here against the
        // running scene.
        CheckScripts(_scene, _doc.path(), _findings);
    }
    if (!_doc.error().empty()) _status = _doc.error();
}

// A file of the level changed on disk: the document follows it unless it holds unsaved edits.
bool Editor::FilesChanged(std::string& error) {
    // Another scene than the edited one (the game went on to it): it simply loads again.
    if (!_docOpen || _doc.path() != _watched) {
        engine::LoadResult r = engine::SceneLoader::LoadScene(_scene, _watched);
        error = r.error;
        return r.ok;
    }
    // Put back if the reloaded text does not build, so a half-written file on disk does not cost
    // the editor its last working document.
    SceneDocument before = _doc;
    if (!_doc.dirty()) {
        if (!_doc.Reload(error)) return false;
    } else {
        _status = _doc.path() + " changed on disk; the unsaved edits are kept (Ctrl+S writes them over it)";
    }
    std::vector<std::pair<std::string, GameObject*>> objects;
    if (!_doc.Build(_scene, error, &objects)) {
        _doc = std::move(before);
        return false;
    }
    Adopt(objects);
    return true;
}

// --- camera and the play plane -----------------------------------------------------------

Vector3 Editor::Forward() const {
    // The view direction in the horizontal plane, also the normal of the play plane: yaw 0 looks
    // along +z, yaw 90 along +x. Right() is then +x and -z.
    const float r = _yaw * 3.14159265f / 180;
    return {std::sin(r), 0, std::cos(r)};
}
Vector3 Editor::Right() const {
    const float r = _yaw * 3.14159265f / 180;
    return {std::cos(r), 0, -std::sin(r)};
}

void Editor::InitCamera() {
    // Set even if no camera is found, and tested by EnterEdit, so returning to edit mode keeps the
    // view as it was left.
    _cameraSet = true;
    if (engine::Camera* cam = engine::Camera::main(_scene)) {
        // Rounded to a quarter turn, so that the play plane lies along the world axes: 100 degrees
        // becomes 90.
        _yaw = std::round(cam->transform().eulerAngles().y / 90) * 90;
        // Where the game's camera looks, at the usual distance: on the play plane straight
        // ahead, at the height its pitch looks at.
        const engine::Transform& t = cam->transform();
        _focus = t.position() + Forward() * _distance;
        // Follows the pitch for the height only: a camera at height 5 with forward.y of -0.5 and a
        // distance of 10 gives a focus at height 0.
        _focus.y = t.position().y + t.forward().y * _distance;
    }
}

void Editor::ApplyCamera() {
    if (engine::Camera* cam = engine::Camera::main(_scene))
        cam->transform().SetPositionAndRotation(_focus - Forward() * _distance, engine::math::Euler(0, _yaw, 0));
}

Vector3 Editor::Snapped(const Vector3& p) const {
    if (!_snap) return p;
    // The point is split into its parts along the screen's right, up and depth, and only the first
    // two are snapped. With yaw 0 and a grid of 0.25, (1.13, 2.4, 0.37) becomes (1.25, 2.5, 0.37),
    // so a piece keeps its depth.
    const Vector3 r = Right(), n = Forward();
    const float u = SnapTo(glm::dot(p, r), _grid), v = SnapTo(p.y, _grid), d = glm::dot(p, n);
    return r * u + Vector3(0, v, 0) + n * d;
}

bool Editor::PlanePoint(float x, float y, Vector3& out) const {
    engine::Camera* cam = engine::Camera::main(_scene);
    if (!cam) return false;
    // The incoming y counts down from the top while the camera's counts up from the bottom: y 100
    // in a window 720 high becomes 620.
    const engine::Ray ray = cam->ScreenPointToRay({x, static_cast<float>(engine::Screen::height()) - y, 0});
    const Vector3 n = Forward();
    const float den = glm::dot(ray.direction, n);
    // A ray almost parallel to the plane has no usable crossing, and dividing by `den` would throw
    // the point far away.
    if (std::fabs(den) < 1e-6f) return false;
    const float t = glm::dot(_focus - ray.origin, n) / den;
    // The plane lies behind the ray's origin.
    if (t < 0) return false;
    out = ray.GetPoint(t);
    return true;
}

// --- lookups -----------------------------------------------------------------------------

GameObject* Editor::Live(const std::string& path) const {
    auto it = _objects.find(path);
    return it == _objects.end() ? nullptr : it->second.get();
}

std::string Editor::PathOf(const GameObject* g) const {
    // Climbs from the given object to the nearest ancestor that the document lists, so a part
    // inside a prefab resolves to the placed instance. A null object gives an empty path.
    for (; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) {
        auto it = _pathOf.find(g);
        // The map is keyed by plain pointers, so the entry counts only if its path still leads to
        // this very object; a leftover address would otherwise pass for a new object.
        if (it != _pathOf.end() && Live(it->second) == g) return it->second;
    }
    return {};
}

bool Editor::SelectFinding(size_t index) {
    if (index >= _findings.size()) return false;
    // "file: object path: what"
    const std::string& line = _findings[index];
    // In "a.json: Level/Door: no target" the two separators enclose "Level/Door". A line without
    // both of them names no object and is refused.
    const size_t a = line.find(": ");
    const size_t b = a == std::string::npos ? a : line.find(": ", a + 2);
    if (b == std::string::npos) return false;
    const std::string objectPath = line.substr(a + 2, b - a - 2);
    GameObject* found = nullptr;
    _scene.ForEachObject([&](GameObject& g) {
        if (!found && g.path() == objectPath) found = &g;
    });
    const std::string path = PathOf(found);
    if (path.empty()) return false;
    Select({path});
    return true;
}

void Editor::Select(std::vector<std::string> paths) {
    std::erase_if(paths, [&](const std::string& p) { return !_doc.Find(p); });
    _selection = std::move(paths);
}

// --- commands ----------------------------------------------------------------------------

std::string Editor::Place(const PaletteEntry& entry, const Vector3& world) {
    Vector3 at = Snapped(world);
    // Added after snapping, so the grid does not round the lift away.
    at.y += entry.lift;
    Json object = entry.object;
    if (!entry.prefab.empty()) {
        // The prefab key is put in first and the entry's own keys follow, so they can override it.
        Json withPrefab = Json::object();
        withPrefab["prefab"] = entry.prefab;
        for (auto it = object.begin(); it != object.end(); ++it) withPrefab[it.key()] = it.value();
        object = std::move(withPrefab);
        if (!object.contains("id"))
            object["id"] = std::filesystem::path(entry.prefab).stem().string();
    }
    Vector3 rotation{0};
    if (entry.snap == "ledge") {
        // Onto the nearest top corner of the block under the point: the volume hangs from the
        // lip with its +x over the top, as tall as the block allows.
        std::string best;
        // Corners 3 units away or farther do not count; if none is nearer, the piece stays at the
        // snapped point with no turn.
        float bestDistance = 3;
        engine::Bounds block;
        for (const auto& [path, ref] : _objects) {
            engine::Bounds b;
            if (!ref.get() || !OwnBounds(path, b)) continue;
            const Vector3 mn = b.min(), mx = b.max();
            for (float x : {mn.x, mx.x}) {
                const float d = std::hypot(world.x - x, world.y - mx.y);
                if (d < bestDistance && b.extents.x > 0.3f) {
                    bestDistance = d;
                    best = path;
                    block = b;
                }
            }
        }
        if (!best.empty()) {
            // Replaces the snapped point. For a block from x 2 to 6 with its top at 3 and a height
            // of 1, a click at x 2.5 picks the left side: x is 2 - 0.3 = 1.7, y is 3, and the
            // volume is min(1.5, 1) = 1 tall. On the right side the half turn points its +x back
            // over the block.
            const bool left = std::fabs(world.x - block.min().x) < std::fabs(world.x - block.max().x);
            at = {left ? block.min().x - 0.3f : block.max().x + 0.3f, block.max().y, world.z};
            rotation = {0, left ? 0.0f : 180.0f, 0};
            const float height = std::min(1.5f, block.size().y);
            if (object.contains("components"))
                for (auto& c : object["components"])
                    if (c.value("type", std::string()) == "BoxCollider") c["size"] = Json::array({0.6, height, 0.5});
            JsonText::NormaliseNumbers(object);
        }
    }
    const Json pos = Json::array({at.x, at.y, at.z});
    // Rebuilt to fix the order of the keys: the descriptive ones first, then position, rotation,
    // scale, components and children. A position in the palette entry is overwritten by the chosen
    // one.
    Json placed = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "components" || it.key() == "children" || it.key() == "scale" || it.key() == "rotation") continue;
        placed[it.key()] = it.value();
    }
    placed["position"] = pos;
    // A turn found by the ledge search wins over the entry's own rotation; a zero turn is not
    // written, and the entry's rotation is then copied below.
    if (rotation != Vector3(0)) placed["rotation"] = Json::array({rotation.x, rotation.y, rotation.z});
    for (const char* key : {"rotation", "scale", "components", "children"})
        if (object.contains(key) && !(std::string(key) == "rotation" && placed.contains("rotation"))) placed[key] = object[key];
    JsonText::NormaliseNumbers(placed);

    std::string parent;
    if (_selection.size() == 1) {
        // New pieces go beside the selected one.
        parent = SceneDocument::ParentOf(_selection[0]);
    } else if (std::string level = _doc.FindId("level"); !level.empty()) {
        parent = level;
    }
    // Checkpoints go beside the level's checkpoint manager, which keeps their start positions.
    std::string manager;
    if (entry.snap == "checkpoint") {
        for (const std::string& p : _doc.Objects())
            if (EntryOf(*_doc.Find(p), "CheckPointManager", 0)) {
                manager = p;
                break;
            }
        if (!manager.empty()) parent = SceneDocument::ParentOf(manager);
    }
    // The piece, its number, the start object and the manager's list form one undo step.
    _doc.BeginBatch("Place " + entry.name);
    std::string path = _doc.PlaceTemplate(std::move(placed), parent);
    if (!path.empty() && entry.snap == "checkpoint") {
        // The checkpoint's number is the next one; the manager gets a start position for it.
        int number = 0;
        // Counts the other triggers, leaving out the new one, which is already in the document:
        // beside three existing checkpoints, numbered from 0, it gets 3.
        for (const std::string& p : _doc.Objects())
            if (p != path && EntryOf(*_doc.Find(p), "CheckPointTrigger", 0)) ++number;
        _doc.SetField(path, "CheckPointTrigger", 0, "CheckPoint", number);
        if (!manager.empty()) {
            Json start = Json::object();
            start["id"] = "start" + std::to_string(number);
            start["name"] = "Start " + std::to_string(number);
            // The start object becomes a child of the manager, so its position is relative to it:
            // a manager at (10, 0, 0) and a piece at (14, 2, 0) give (4, 2, 0).
            const Vector3 local = at - _doc.LocalPosition(manager);
            start["position"] = Json::array({local.x, 0.0f + at.y - _doc.LocalPosition(manager).y, local.z});
            JsonText::NormaliseNumbers(start);
            std::string startPath = _doc.PlaceTemplate(std::move(start), manager);
            Json list = Json::array();
            if (const Json* e = EntryOf(*_doc.Find(manager), "CheckPointManager", 0); e && e->contains("checkPoint_Pos"))
                list = (*e)["checkPoint_Pos"];
            list.push_back(Json{{"ref", (*_doc.Find(startPath))["id"]}});
            _doc.SetField(manager, "CheckPointManager", 0, "checkPoint_Pos", list);
        }
    }
    // Closed before the result is tested, so a refused placement does not leave the batch open.
    _doc.EndBatch();
    if (path.empty()) {
        _status = _doc.error();
        return {};
    }
    _selection = {path};
    Changed();
    return path;
}

bool Editor::MoveSelection(const Vector3& by) {
    if (_selection.empty()) return false;
    _doc.BeginBatch("Move");
    for (const std::string& p : _selection) _doc.Move(p, _doc.LocalPosition(p) + by);
    _doc.EndBatch();
    Changed();
    return true;
}

bool Editor::RotateSelection(float degrees) {
    if (_selection.empty()) return false;
    _doc.BeginBatch("Rotate");
    for (const std::string& p : _selection) {
        // The turn is multiplied from the left, so it is applied after the object's present
        // rotation, about the view axis and not about the object's own.
        const Quaternion q = engine::math::AngleAxis(degrees, Forward()) * engine::math::Euler(_doc.LocalEuler(p));
        Vector3 e = engine::math::ToEuler(q);
        for (int a = 0; a < 3; ++a) {
            // Conversion through a quaternion leaves small errors: 44.99998 is stored as 45, and
            // 359.9998 rounds to 360, which the next line turns into 0.
            e[a] = std::round(e[a] * 1000) / 1000;
            if (e[a] >= 359.9995f) e[a] = 0;
        }
        _doc.Rotate(p, e);
    }
    _doc.EndBatch();
    Changed();
    return true;
}

bool Editor::ScaleSelection(float factor) {
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (_selection.empty() || !(factor > 0)) return false;
    _doc.BeginBatch("Scale");
    for (const std::string& p : _selection) {
        Vector3 s = _doc.LocalScale(p);
        // The play plane's axes: x and y seen from the front or the back, z and y from a side.
        const bool side = std::fabs(Forward().x) > 0.5f;
        (side ? s.z : s.x) *= factor;
        s.y *= factor;
        // Snapping covers all three axes, the depth included, and never goes below one grid step:
        // 0.25 scaled by 0.25 is 0.0625, which would snap to 0 and flatten the piece, so it stays
        // 0.25.
        if (_snap)
            for (int a = 0; a < 3; ++a) s[a] = std::max(_grid, SnapTo(s[a], _grid));
        _doc.Scale(p, s);
    }
    _doc.EndBatch();
    Changed();
    return true;
}

bool Editor::DuplicateSelection() {
    if (_selection.empty()) return false;
    std::vector<std::string> copies;
    _doc.BeginBatch("Duplicate");
    // Last first, so that the paths of the others stay put.
    std::vector<std::string> order = _selection;
    std::sort(order.begin(), order.end(), std::greater<>());
    for (const std::string& p : order) {
        std::string c = _doc.Duplicate(p, Right() * 1.0f);
        // An object that cannot be copied is skipped; the command succeeds if at least one copy
        // was made, and the copies become the selection.
        if (!c.empty()) copies.push_back(c);
    }
    _doc.EndBatch();
    _selection = copies;
    Changed();
    return !copies.empty();
}

bool Editor::DeleteSelection() {
    if (_selection.empty()) return false;
    std::vector<std::string> order = _selection;
    // Deleting later siblings first keeps the earlier paths valid.
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        // Longer paths come first, so a/10 is ahead of a/9, which plain text order would reverse.
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    // Tells whether any delete took effect. If all were refused, an undo would take back an
    // earlier, unrelated step.
    const size_t before = _doc.revision();
    _doc.BeginBatch("Delete");
    bool all = true;
    std::string error;
    for (const std::string& p : order)
        if (!_doc.Delete(p)) {
            all = false;
            // Copied at once, because later deletes and the undo work on the same document and may
            // replace its error.
            error = _doc.error();
        }
    _doc.EndBatch();
    if (!all) {
        // A refused delete takes back the whole step.
        if (_doc.revision() != before) _doc.Undo();
        _status = error;
        Changed();
        return false;
    }
    _selection.clear();
    Changed();
    return true;
}

bool Editor::GroupSelection() {
    if (_selection.empty()) return false;
    const std::string path = _doc.Group(_selection, "Group");
    if (path.empty()) {
        _status = _doc.error();
        return false;
    }
    _selection = {path};
    Changed();
    return true;
}

bool Editor::Undo() {
    if (!_doc.Undo()) return false;
    Changed();
    return true;
}

bool Editor::Redo() {
    if (!_doc.Redo()) return false;
    Changed();
    return true;
}

bool Editor::Save() {
    std::string error;
    if (!_doc.Save(error)) {
        _status = error;
        return false;
    }
    if (_reload) _reload->files().Collect(_doc.path());
    _status = "saved " + _doc.path();
    return true;
}

bool Editor::SetReference(const std::string& object, const std::string& type, int nth, const std::string& field,
                          const std::string& target) {
    const Json* obj = _doc.Find(object);
    const Json* targetJson = _doc.Find(target);
    const std::vector<FieldStep> steps = ParseFieldPath(field);
    // The first step has to name a field of the component; an index can only follow one.
    if (!obj || !targetJson || steps.empty() || steps[0].index >= 0) {
        _status = "cannot point " + field + " there";
        return false;
    }
    // The field as it is now (from the running object where it was built, which includes what
    // a prefab gives), then the reference put in.
    Json top;
    const Json* entry = EntryOf(*obj, type, nth);
    const Json* had = entry && entry->contains(steps[0].key) ? &(*entry)[steps[0].key] : nullptr;
    if (GameObject* live = Live(object))
        if (engine::Component* c = NthComponent(*live, type, nth))
            if (const engine::FieldInfo* f = c->type()->FindField(steps[0].key))
                top = FileValue(*f->type, f->Get(static_cast<engine::Object*>(c)), had);
    // Falls back to the file's value where no running component was found. `top` is a copy, so the
    // edits below cannot disturb it, unlike the pointers into the document above.
    if (top.is_null() && had) top = *had;
    _doc.BeginBatch("Set reference");
    std::string id = targetJson->value("id", std::string());
    // A target without an id gets one inside the same batch, so one undo removes both. Spaces are
    // dropped and the first letter lowered: "Moving Door" turns into "movingDoor".
    if (id.empty()) {
        id = _doc.FreshId(targetJson->value("name", std::string("target")));
        std::erase_if(id, [](char ch) { return ch == ' '; });
        if (!id.empty()) id[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(id[0])));
        _doc.SetKey(target, "id", id);
    }
    // Walks down from the field's value to the place of the reference, starting at step 1 because
    // step 0 is the field itself. `parent` ends as the container around the reference, or null if
    // the field is the reference.
    Json* at = &top;
    Json* parent = nullptr;
    for (size_t i = 1; i < steps.size(); ++i) {
        parent = at;
        if (steps[i].index >= 0) {
            // Missing parts are created on the way: index 2 in a list of one element appends two
            // empty objects, and a value of the wrong kind is replaced.
            if (!at->is_array()) *at = Json::array();
            while (at->size() <= static_cast<size_t>(steps[i].index)) at->push_back(Json::object());
            at = &(*at)[static_cast<size_t>(steps[i].index)];
        } else {
            if (!at->is_object()) *at = Json::object();
            at = &(*at)[steps[i].key];
        }
    }
    *at = Json{{"ref", id}};
    // A target description names its object only when told to.
    if (parent && parent->is_object() && parent->contains("Target") && (*parent)["Target"].is_string())
        (*parent)["Target"] = "Specific";
    // The whole top-level field is written back, not just the nested reference.
    const bool ok = _doc.SetField(object, type, nth, steps[0].key, top);
    const std::string error = _doc.error();
    _doc.EndBatch();
    if (!ok) {
        _status = error;
        return false;
    }
    Changed();
    return true;
}

void Editor::ValueEdited(GameObject& g, engine::Component* c, const engine::FieldInfo* f, const char* key,
                         bool dragging) {
    auto it = _pathOf.find(&g);
    // Only objects with their own entry in the document can be edited. For a part of a prefab,
    // PathOf finds the placed instance to name in the message; its result is either empty or a
    // path that Live can resolve.
    if (it == _pathOf.end() || Live(it->second) != &g) {
        const std::string owner = PathOf(&g);
        _status = g.name() + " is part of a prefab" +
                  (owner.empty() ? std::string() : " (" + Live(owner)->name() + ")") + ": edit the prefab's own file";
        return;
    }
    const std::string& path = it->second;
    // One drag of a value is one undo step.
    _doc.SetMergeKey(dragging ? "inspector " + path + " " + (c ? c->typeName() : "") + (f ? f->name : key) : "");
    if (c && f) {
        const int nth = NthOfType(g, c);
        const Json* entry = EntryOf(*_doc.Find(path), c->typeName(), nth);
        // The present file value is passed along so that FileValue keeps the fields it names and
        // adds only those that differ from the defaults.
        const Json* had = entry && entry->contains(f->name) ? &(*entry)[f->name] : nullptr;
        _doc.SetField(path, c->typeName(), nth, f->name, FileValue(*f->type, f->Get(static_cast<engine::Object*>(c)), had));
    } else if (key) {
        // Without a component the key names one of the object's own properties; the new value is
        // read from the running object, where the inspector has already set it.
        const std::string k = key;
        engine::Transform& t = g.transform();
        if (k == "position") _doc.Move(path, t.localPosition());
        else if (k == "rotation") _doc.Rotate(path, t.localEulerAngles());
        else if (k == "scale") _doc.Scale(path, t.localScale());
        else if (k == "active") _doc.SetKey(path, "active", g.activeSelf());
    }
    // Cleared so that the next command is not merged into this edit.
    _doc.SetMergeKey("");
    // The running object already shows the value.
    Changed(false);
}

}  // namespace editor
