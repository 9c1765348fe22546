#pragma once
// Inspector: the debug window over the running game (F1 in the window). On the left the
// object tree of the scene; on the right the selected object's active flag, transform and
// every component with its reflected fields. Designer fields are edited in place while the
// game runs; read-only state is shown greyed. Call Draw inside an ImGui frame.
#include <functional>
#include <string>

#include "engine/core/game_object.h"

namespace engine {

class Scene;

class Inspector {
public:
    bool visible = false;
    // Figures shown at the top (frame time, draw counts), wrapped to the window's width.
    std::string status;
    std::string title = "Inspector (F1)";
    // Where the window opens the first time (pixels from the top left).
    float left = 10, top = 10, width = 760, height = 560;
    float treeWidth = 260;  // the object tree's column
    // Called after a value was edited: the component and its top-level field, or (null, name)
    // for the object's own values ("active", "position", "rotation", "scale").
    std::function<void(GameObject&, Component*, const FieldInfo*, const char* objectKey)> onEdit;

    void Draw(Scene& scene);
    GameObject* selected() const { return _selected.get(); }
    void Select(GameObject* obj) { _selected = obj; }

private:
    void DrawTree(GameObject& obj);
    void DrawObject(GameObject& obj);
    Ref<GameObject> _selected;
};

}  // namespace engine
