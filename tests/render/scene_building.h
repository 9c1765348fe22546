/*
 * Each helper creates one object in the given scene, places it and returns a reference to the
 * component it added, which a test can go on to change; the object stays with the scene.
 */
#pragma once
// Building test scenes for the GL image tests: a main camera and unlit or lit shapes.
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"

namespace engine::test {

inline Camera& AddMainCamera(Scene& scene, const Vector3& position, const Vector3& euler, Color background) {
    GameObject& g = scene.CreateGameObject("Camera");
    g.SetTag("MainCamera");
    g.transform().SetPosition(position);
    g.transform().SetEulerAngles(euler);
    auto& c = g.AddComponent<Camera>();
    c.backgroundColor = background;
    return c;
}

inline MeshRenderer& AddMeshShape(Scene& scene, const char* mesh, const Vector3& position, const Vector3& scale,
                                  Color color, bool unlit) {
    // The mesh string serves as object name and mesh alike, so shapes of one mesh share a name.
    GameObject& g = scene.CreateGameObject(mesh);
    g.transform().SetPosition(position);
    g.transform().SetLocalScale(scale);
    auto& r = g.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    r.material.color = color;
    r.material.unlit = unlit;
    return r;
}

}  // namespace engine::test
