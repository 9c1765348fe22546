#pragma once
// The level editor inside the game window (F3, or `platformer --edit`). Editing pauses the
// level and shows it from a free side-view camera; the person places pieces from a palette
// on the play plane (snapped to a grid), selects, moves, turns and scales them with handles
// or keys, edits fields in the inspector, points script references at objects by clicking
// them, reads the level lint, and saves the scene file with Ctrl+S. Playing builds the level
// from what is edited; leaving play builds it again, so play never changes the edit.
//
// The edit itself is a SceneDocument; the running scene is built from it after each change.
// Everything but drawing and the mouse runs headless, so tests drive the editor through the
// same calls the window makes.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/inspector.h"
#include "src/editor/live_reload.h"
#include "src/editor/scene_document.h"

namespace engine {
class Scene;
struct ValueType;
}  // namespace engine

namespace editor {

namespace detail {
// Helpers shared by the editor's model and view.
void CollectRefs(const engine::ValueType& t, void* p, const std::string& path,
                 std::vector<std::pair<std::string, engine::Object*>>& out);
std::string Label(const engine::Object* o);
int NthOfType(const engine::GameObject& g, const engine::Component* c);
float SnapTo(float v, float step);
}  // namespace detail

// One piece of the palette (assets/editor/palette.json): a prefab instance and/or an object
// as a scene file writes it. `snap` names a placement rule ("ledge": to the nearest top
// corner of the block under the cursor; "checkpoint": with a start position for the
// checkpoint manager); `lift` raises the piece above the point clicked.
struct PaletteEntry {
    std::string group, name, prefab, snap;
    Json object = Json::object();
    float lift = 0;
};
// The palette; empty with `error` set when the file cannot be read.
std::vector<PaletteEntry> LoadPalette(std::string& error);

class Editor {
public:
    explicit Editor(engine::Scene& scene);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Starts on the scene already loaded from `path`: editing it, or playing with F3 at hand.
    void Start(const std::string& path, bool edit);
    // Call between frames with the real time in seconds: live reload, switches between
    // editing and playing, and rebuilds after edits. Returns whether the level runs this
    // frame (false: draw it paused).
    bool BetweenFrames(double now);
    // The window's title: the file, a "*" while there are unsaved edits, and the mode.
    std::string Title() const;

    bool editing() const { return _editing; }
    // Switches at the next BetweenFrames.
    void RequestEdit(bool edit) { _wantEdit = edit; }
    // Plays with the player's character placed at `world`.
    void PlayFrom(const engine::Vector3& world);

    SceneDocument& document() { return _doc; }
    const std::string& status() const { return _status; }
    const std::vector<PaletteEntry>& palette() const { return _palette; }
    // The level lint of the edited scene, refreshed after every change.
    const std::vector<std::string>& findings() const { return _findings; }
    // Selects the object a finding names; false when it names none of the file's objects.
    bool SelectFinding(size_t index);

    // --- editing (what the mouse and keys do; tests call these directly) ----------------
    bool snap() const { return _snap; }
    void SetSnap(bool on) { _snap = on; }
    float grid() const { return _grid; }
    void SetGrid(float step) { _grid = step > 0.01f ? step : 0.01f; }
    // A world point snapped to the grid on the play plane (its depth kept).
    engine::Vector3 Snapped(const engine::Vector3& world) const;
    // Places a palette piece at a world point; returns its path ("" when refused).
    std::string Place(const PaletteEntry& entry, const engine::Vector3& world);
    const std::vector<std::string>& selection() const { return _selection; }
    void Select(std::vector<std::string> paths);
    // Moves, turns (degrees about the view axis) and scales (factor on the play plane's
    // axes) the selection: one undo step each.
    bool MoveSelection(const engine::Vector3& by);
    bool RotateSelection(float degrees);
    bool ScaleSelection(float factor);
    bool DuplicateSelection();
    bool DeleteSelection();
    bool GroupSelection();
    bool Undo();
    bool Redo();
    bool Save();
    // Points a reference field of a component of `object` at `target` (both file objects);
    // `field` is the path below the component, records and lists included
    // ("Commands[0].Object.Object"). The target gets an id if it has none.
    bool SetReference(const std::string& object, const std::string& type, int nth, const std::string& field,
                      const std::string& target);

    // A value of a built object was changed in place (the inspector): the same value goes into
    // the file. `c` and `f` name a component's top-level field; otherwise `key` names the
    // object's own value ("active", "position", "rotation", "scale"). `dragging` joins the
    // calls of one drag into one undo step.
    void ValueEdited(engine::GameObject& g, engine::Component* c, const engine::FieldInfo* f, const char* key,
                     bool dragging = false);

    // The built object of a file object, and back (null / "" when there is none).
    engine::GameObject* Live(const std::string& path) const;
    std::string PathOf(const engine::GameObject* g) const;

private:
    struct RefSlot {
        std::string label;      // "OnEnter.Commands[0].Object.Object"
        std::string type;
        int nth = 0;
        std::string field;      // below the component
        std::string current;    // what it names now
    };
    enum class Drag { None, Free, AlongX, AlongY, Rotate, Scale, Box };

    bool Build();
    void HideInterface();
    void Adopt(const std::vector<std::pair<std::string, engine::GameObject*>>& objects);
    void Changed(bool rebuild = true);
    bool FilesChanged(std::string& error);
    void EnterEdit();
    void EnterPlay();
    void ApplyCamera();
    void InitCamera();
    engine::Vector3 Forward() const;
    engine::Vector3 Right() const;
    void PlacePlayer();

    // Window only: drawing and the mouse.
    void Draw();
    void DrawPanels();
    void DrawViewport();
    void HandleKeys();
    void HandleMouse();
    bool PlanePoint(float x, float y, engine::Vector3& out) const;
    std::string PickAt(float x, float y) const;
    bool ScreenRect(const std::string& path, float& x0, float& y0, float& x1, float& y1) const;
    bool OwnBounds(const std::string& path, engine::Bounds& out) const;
    static bool RayBox(const engine::Ray& ray, const engine::Bounds& b, float& t);
    std::vector<RefSlot> ReferenceSlots(const std::string& path) const;
    void CommitDrag();

    engine::Scene& _scene;
    SceneDocument _doc;
    bool _docOpen = false;
    std::unique_ptr<LiveReload> _reload;
    std::string _watched;
    bool _editing = false;
    std::optional<bool> _wantEdit;
    bool _rebuild = false;
    bool _overlayWasVisible = false;
    std::map<std::string, engine::Ref<engine::GameObject>> _objects;
    std::unordered_map<const engine::GameObject*, std::string> _pathOf;
    std::vector<std::string> _selection;
    std::vector<std::string> _findings;
    std::vector<PaletteEntry> _palette;
    std::string _status;
    bool _snap = true;
    float _grid = 0.25f;

    // The free camera: looking along `_yaw` at `_focus` from `_distance` away.
    engine::Vector3 _focus{0};
    float _distance = 15, _yaw = 0;
    bool _cameraSet = false;

    std::optional<engine::Vector3> _playerAt;
    int _placeFrames = 0;

    // Window state.
    int _overlay = 0;
    int _armed = -1;  // palette entry waiting for a click
    std::optional<RefSlot> _picking;
    Drag _drag = Drag::None;
    float _pressX = 0, _pressY = 0, _mouseX = 0, _mouseY = 0;
    bool _dragMoved = false;
    engine::Vector3 _pressWorld{0};
    std::vector<std::pair<std::string, engine::Vector3>> _dragStart;  // world positions
    std::vector<std::pair<std::string, engine::Quaternion>> _rotStart;
    std::vector<std::pair<std::string, engine::Vector3>> _scaleStart;
    engine::Inspector _inspector;
    const engine::GameObject* _inspected = nullptr;
};

}  // namespace editor
