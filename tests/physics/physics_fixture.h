#pragma once
// A scene with helpers for building physics fixtures and stepping them one fixed step a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "tests/support/test_support.h"

namespace engine::test {

// prefix + number (appending sidesteps a false -Wrestrict warning of GCC 12 on "a" + string).
inline std::string Numbered(std::string prefix, int i) {
    prefix.append(std::to_string(i));
    return prefix;
}

class PhysicsFixture : public ::testing::Test {
protected:
    PhysicsFixture() {
        Time::Reset();
        Physics::queriesHitTriggers = true;
    }

    Scene scene;
    std::array<RaycastHit, 32> hits{};

    GameObject& Make(const std::string& name, const Vector3& position, Transform* parent = nullptr) {
        GameObject& g = scene.CreateGameObject(name, parent);
        g.transform().SetPosition(position);
        return g;
    }
    BoxCollider& AddBox(GameObject& g, const Vector3& size = Vector3(1), const Vector3& center = Vector3(0)) {
        auto& b = g.AddComponent<BoxCollider>();
        b.size = size;
        b.center = center;
        return b;
    }
    // A 40 × 1 × 40 static floor whose top face is at y = top.
    GameObject& Ground(float top = 0) {
        GameObject& g = Make("Ground", Vector3(0, top - 0.5f, 0));
        AddBox(g, Vector3(40, 1, 40));
        return g;
    }
    Rigidbody& DynamicBox(const std::string& name, const Vector3& position, const Vector3& size = Vector3(1)) {
        GameObject& g = Make(name, position);
        AddBox(g, size);
        return g.AddComponent<Rigidbody>();
    }
    // A capsule body like a character's: no gravity, no rotation, frictionless.
    Rigidbody& CapsuleBody(const std::string& name, const Vector3& position, float radius = 0.5f, float height = 2) {
        GameObject& g = Make(name, position);
        auto& c = g.AddComponent<CapsuleCollider>();
        c.radius = radius;
        c.height = height;
        c.friction = 0;
        auto& rb = g.AddComponent<Rigidbody>();
        rb.useGravity = false;
        rb.freezeRotation = true;
        return rb;
    }

    // Frames of exactly one fixed step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.Step(Time::s.fixedDelta);
    }
    PhysicsWorld& world() { return scene.GetModule<PhysicsWorld>(); }

    int Ray(const Vector3& origin, const Vector3& direction, float distance = Physics::Infinity,
            uint32_t mask = Physics::DefaultRaycastLayers,
            QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal) {
        return Physics::Raycast(origin, direction, distance, hits, mask, q);
    }
    // Names of the objects the last Ray hit, sorted (hits come unordered).
    std::vector<std::string> HitNames(int count) const {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(hits[static_cast<size_t>(i)].collider->gameObject().name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace engine::test
