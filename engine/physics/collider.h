#pragma once
// Colliders: the shapes of the physics world. A collider belongs to the nearest enabled
// Rigidbody on its object or an ancestor and moves with it; without one it is static scenery.
// A trigger collider has no contact response and reports OnTriggerEnter/Stay/Exit instead of
// collisions.
//
// The designer fields are Watched: the physics world rebuilds what it made from a collider's
// fields when one of them changes, and otherwise never reads them again.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderProxy;
struct WorldImpl;
}

class Collider : public Component {
public:
    ~Collider() override;

    Watched<bool> isTrigger{this, false};
    Watched<float> friction{this, 0.6f};    // combined with the other collider's by taking the smaller
    Watched<float> bounciness{this, 0.0f};  // combined by taking the larger

    // The exact world box around the shape under the object's rotation and scale.
    Bounds bounds() const;
    // The nearest enabled Rigidbody on this object or an ancestor; null for static colliders.
    Rigidbody* attachedRigidbody() const;

    enum class ShapeKind { Box, Sphere, Capsule, Wedge };
    // The shape in the object's local space, before the object's scale.
    struct Shape {
        ShapeKind kind = ShapeKind::Box;
        Vector3 center{0};
        Vector3 size{1};      // box, wedge
        float radius = 0.5f;  // sphere, capsule
        float height = 2.0f;  // capsule, tip to tip
        int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    ShapeKind shapeKind() const { return _kind; }
    Shape LocalShape() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnFieldChanged() override;

protected:
    // Only the concrete shapes below make colliders.
    explicit Collider(ShapeKind kind) : _kind(kind) {}

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WorldImpl;
    const ShapeKind _kind;
    physics_detail::ColliderProxy* _proxy = nullptr;
    uint32_t _serial = 0;  // orders contact pairs; kept for life
};

// An oriented box of `size` around `center`, in the object's local space.
class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(ShapeKind::Box) {}
    Watched<Vector3> center{this, Vector3(0)};
    Watched<Vector3> size{this, Vector3(1)};
};

// A ramp: the half of the box of `size` around `center` below the diagonal plane that rises from
// the bottom edge at -x to the top edge at +x. Its slope angle is atan(size.y × scale.y ÷
// (size.x × scale.x)); the faces at -y and +x and the two end faces at ±z are flat. Matches the
// built-in "wedge" mesh.
class WedgeCollider final : public Collider {
public:
    WedgeCollider() : Collider(ShapeKind::Wedge) {}
    Watched<Vector3> center{this, Vector3(0)};
    Watched<Vector3> size{this, Vector3(1)};
};

// A sphere of `radius` around `center`; under non-uniform scale the largest axis scales it.
class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(ShapeKind::Sphere) {}
    Watched<Vector3> center{this, Vector3(0)};
    Watched<float> radius{this, 0.5f};
};

// A capsule along local x, y or z (`direction` 0, 1, 2); `height` runs tip to tip, so a
// height below twice the radius gives a sphere.
class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() : Collider(ShapeKind::Capsule) {}
    Watched<Vector3> center{this, Vector3(0)};
    Watched<float> radius{this, 0.5f};
    Watched<float> height{this, 2.0f};
    Watched<int> direction{this, 1};
};

// Not virtual: the physics world reads it for every collider whose fields changed.
inline Collider::Shape Collider::LocalShape() const {
    Shape s;
    s.kind = _kind;
    switch (_kind) {
        case ShapeKind::Box: {
            auto& b = static_cast<const BoxCollider&>(*this);
            s.center = b.center;
            s.size = b.size;
            break;
        }
        case ShapeKind::Wedge: {
            auto& b = static_cast<const WedgeCollider&>(*this);
            s.center = b.center;
            s.size = b.size;
            break;
        }
        case ShapeKind::Sphere: {
            auto& b = static_cast<const SphereCollider&>(*this);
            s.center = b.center;
            s.radius = b.radius;
            break;
        }
        case ShapeKind::Capsule: {
            auto& b = static_cast<const CapsuleCollider&>(*this);
            s.center = b.center;
            s.radius = b.radius;
            s.height = b.height;
            s.direction = b.direction;
            break;
        }
    }
    return s;
}

}  // namespace engine
