#pragma once
// Pointer events for the interface.
//
// The EventSystem is a scene module (created by the first enabled Canvas). Once per frame,
// after input is polled and before Update, it lays out the canvases, hit-tests every pointer
// against the graphics that catch pointers (topmost first in draw order) and delivers:
//   - pointer-down when a pointer goes down, to the first object from the hit element up
//     through its parents that has an enabled IPointerDownHandler (every such handler there);
//   - drag while it stays down and moves, to the object that took its press;
//   - pointer-up when it is lifted, to the object that took its press;
//   - click when it is lifted over the same click handler it went down on (not when the
//     system canceled the touch).
// Pointers follow the platform: where it is mobile, touches (by finger id); elsewhere the
// mouse, as pointer -1, with its primary button.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/math/math.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace engine {

class Canvas;
class Component;
class GameObject;

struct PointerEventData {
    int pointerId = -1;            // -1 the mouse; otherwise a finger id
    Vector2 position{0, 0};        // pixels from the bottom left
    Vector2 delta{0, 0};           // motion in this frame
    Vector2 pressPosition{0, 0};   // where the pointer went down
    GameObject* hit = nullptr;     // the element under the pointer (this call only)
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& data) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& data) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& data) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& data) = 0;
};

class EventSystem : public SceneModule {
public:
    explicit EventSystem(Scene& scene);
    ~EventSystem() override;

    // The module of the active scene, or null when it has none.
    static EventSystem* current();

    // Whether the pointer (-1 the mouse, otherwise a finger id) was over an element that
    // catches pointers when this frame's events were dispatched. The static form asks the
    // active scene (false when it has no interface); IsPointerOver asks this module.
    static bool IsPointerOverGameObject(int pointerId = -1);
    bool IsPointerOver(int pointerId = -1) const;
    // The topmost element catching pointers at a screen point, laid out now; null if none.
    GameObject* RaycastAt(Vector2 screenPoint);

    // Graphics in draw order, laid out now (valid until the scene next changes).
    const std::vector<UIElement>& CollectElements();

    // --- canvases and labels (used by Canvas and GUI) ----------------------------------------
    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);
    // Enabled canvases in draw order (nested ones too, which draw as part of their root).
    const std::vector<Canvas*>& canvases();
    // A label of the GUI pass being recorded; labels() are those of the last completed pass.
    GUILabel& AddLabel();
    const std::vector<GUILabel>& labels() const { return _labels[_shown]; }
    size_t labelCount() const { return _labelCount[_shown]; }

    void OnPreUpdate() override;
    void OnEndOfFrame() override;
    void OnSceneCleared() override;

private:
    struct Pointer {
        int id = -1;
        Vector2 position{0, 0}, delta{0, 0};
        bool down = false, held = false, up = false, canceled = false;
    };
    struct Press {
        int id = -1;
        Vector2 pressPosition{0, 0};
        Ref<GameObject> pressTarget;  // took the pointer-down (or the click handler)
        Ref<GameObject> clickTarget;
        Ref<GameObject> dragTarget;
        bool seen = false;
    };
    struct Over {
        int id;
        bool over;
    };

    void GatherPointers();
    void HandlePointer(const Pointer& p, GameObject* hit);
    GameObject* HitTest(Vector2 p) const;
    Press* FindPress(int id);
    void SortCanvases();

    std::vector<Canvas*> _canvases;
    std::vector<UIElement> _elements;
    std::vector<Pointer> _pointers;
    std::vector<Press> _presses;
    std::vector<Over> _over;
    std::vector<Ref<GameObject>> _hits;
    std::vector<ObjectId> _handlerIds;
    std::vector<GUILabel> _labels[2];
    size_t _labelCount[2] = {0, 0};
    int _shown = 0;
};

}  // namespace engine
