// Reflection of the core's own types.
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

REFLECT_COMPONENT_BASE(engine::Component, void) {
    t.Doc("What every component has: the switch that lets it run.");
    // This registers the flag itself, not SetEnabled.
    t.Field("enabled", &engine::Component::_enabled, "whether the component runs (its object must be active too)");
}

// CopyTree in instantiate.cpp refuses components whose type has a null create, but it skips the
// Transform before that test and copies its pose separately.
REFLECT_COMPONENT(engine::Transform) {
    t.info().hidden = true;
    t.info().create = nullptr;  // every object has exactly one, made with it
}

// Instantiate copies component state through registered fields, so a new camera setting without an
// entry here would keep its default in copies.
REFLECT_COMPONENT(engine::Camera) {
    t.Doc("A camera. The one on an object tagged \"MainCamera\" is the main camera: the game draws through it, and movers, MoveTo and Zoom need it (a scene without one: --check reports it).");
    t.Field("fieldOfView", &engine::Camera::fieldOfView, "vertical view angle, degrees");
    t.Field("minHorizontalFieldOfView", &engine::Camera::minHorizontalFieldOfView, "narrowest view across, degrees (0: none); widens the view on tall screens");
    t.Field("nearClipPlane", &engine::Camera::nearClipPlane, "nearest distance drawn, units");
    t.Field("farClipPlane", &engine::Camera::farClipPlane, "farthest distance drawn, units");
    t.Field("backgroundColor", &engine::Camera::backgroundColor, "colour behind everything (without a Sky)");
    t.Field("depth", &engine::Camera::depth, "draw order among cameras (higher draws later)");
}

namespace {
// GameObject is an object type too: scene bindings may call its methods.
const bool g_gameObjectType = [] {
    using engine::GameObject;
    // GameObject is not a Component, so its type is registered by hand; the constant exists to run
    // this during static initialization.
    engine::TypeInfo& info = engine::TypeRegistry::Get().Add("GameObject");
    engine::detail::TypeSlot<GameObject>() = &info;
    // A null pointer gives false, as dynamic_cast passes null through.
    info.isInstance = [](const engine::Object* o) { return dynamic_cast<const GameObject*>(o) != nullptr; };
    engine::TypeBuilder<GameObject> b(info);
    // SetActive's argument comes from the binding's own arg if it has one, otherwise from the
    // event's invocation.
    b.Method("SetActive", &GameObject::SetActive);
    return true;
}();
}  // namespace
