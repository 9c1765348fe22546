// Reflection of the core's own types.
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

REFLECT_COMPONENT_BASE(engine::Component, void) {
    t.Field("enabled", &engine::Component::_enabled);
}

REFLECT_COMPONENT(engine::Transform) {
    t.info().hidden = true;
    t.info().create = nullptr;  // every object has exactly one, made with it
}

REFLECT_COMPONENT(engine::Camera) {
    t.Field("fieldOfView", &engine::Camera::fieldOfView);
    t.Field("minHorizontalFieldOfView", &engine::Camera::minHorizontalFieldOfView);
    t.Field("nearClipPlane", &engine::Camera::nearClipPlane);
    t.Field("farClipPlane", &engine::Camera::farClipPlane);
    t.Field("backgroundColor", &engine::Camera::backgroundColor);
    t.Field("depth", &engine::Camera::depth);
}

namespace {
// GameObject is an object type too: scene bindings may call its methods.
const bool g_gameObjectType = [] {
    using engine::GameObject;
    engine::TypeInfo& info = engine::TypeRegistry::Get().Add("GameObject");
    engine::detail::TypeSlot<GameObject>() = &info;
    info.isInstance = [](const engine::Object* o) { return dynamic_cast<const GameObject*>(o) != nullptr; };
    engine::TypeBuilder<GameObject> b(info);
    b.Method("SetActive", &GameObject::SetActive);
    return true;
}();
}  // namespace
