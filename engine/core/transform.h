#pragma once
// Transform: position, rotation and scale of an object and its place in the hierarchy. It is
// always the first component of its GameObject. World values are cached and recomputed when
// the transform or one of its ancestors changed.
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Transform final : public Component {
public:
    // --- local pose -------------------------------------------------------------------------
    const Vector3& localPosition() const { return _localPosition; }
    const Quaternion& localRotation() const { return _localRotation; }
    const Vector3& localScale() const { return _localScale; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    Vector3 localEulerAngles() const { return math::ToEuler(_localRotation); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(math::Euler(e)); }
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

    // --- world pose -------------------------------------------------------------------------
    Vector3 position() const {
        if (_dirty) UpdateWorld();
        return _worldPosition;
    }
    Quaternion rotation() const {
        if (_dirty) UpdateWorld();
        return _worldRotation;
    }
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 eulerAngles() const { return math::ToEuler(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(math::Euler(e)); }
    const Matrix4& localToWorldMatrix() const {
        if (_dirty) UpdateWorld();
        return _world;
    }
    Matrix4 worldToLocalMatrix() const;

    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Direction: rotation only (unit length kept).
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }
    // Vector: rotation and scale, no translation.
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3(0, 1, 0));

    // --- hierarchy --------------------------------------------------------------------------
    Transform* parent() const { return _parent; }
    Transform& root();
    // Re-parents (null: to the scene root). With worldPositionStays the world pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return _children; }
    // Finds a descendant by a relative path of names "a/b/c".
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    bool IsChildOf(const Transform& other) const;

    // Grows whenever this transform's world pose may have changed (it or an ancestor moved,
    // or it was re-parented). Systems that mirror transforms (physics) compare it. Each
    // transform stamps only itself when it changes; its stamp is the newest on its chain of
    // ancestors. A clean transform (world pose computed, nothing on its chain changed since)
    // kept the newest stamp of its chain when its pose was computed; a dirty one walks to the
    // root and computes no world pose.
    uint64_t changeStamp() const {
        if (!_dirty) return _worldStamp;
        uint64_t s = _stamp;
        for (const Transform* t = _parent; t; t = t->_parent) s = s < t->_stamp ? t->_stamp : s;
        return s;
    }
    // Grows whenever this transform or an ancestor was re-parented: what a system that looks
    // up the hierarchy (physics: which body a collider belongs to) compares.
    uint64_t hierarchyStamp() const {
        uint64_t s = _parentStamp;
        for (const Transform* t = _parent; t; t = t->_parent) s = s < t->_parentStamp ? t->_parentStamp : s;
        return s;
    }
    // The newest stamp handed out to any transform: unchanged means no transform moved.
    static uint64_t globalChangeStamp();

    // Asks to be told once when this transform's world pose may next change (it or an
    // ancestor moves, or it is re-parented): then its id joins the scene's moved list of that
    // channel (Scene::TakeMovedTransforms) and the channel's watch ends. Costs nothing while
    // nothing moves, which is how systems keep still scenery out of their per-frame work.
    // One channel per system that watches.
    enum WatchChannel { kRenderWatch = 0, kPhysicsWatch = 1, kWatchChannels = 2 };
    void Watch(WatchChannel channel) const;
    bool watched(WatchChannel channel) const { return (_watched >> channel) & 1u; }

private:
    friend class GameObject;
    friend class Scene;
    void MarkDirty();
    void MarkDescendantsDirty();
    void UpdateWorld() const;
    void WatchedMoved();

    Vector3 _localPosition{0};
    Quaternion _localRotation{1, 0, 0, 0};
    Vector3 _localScale{1};
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    uint64_t _stamp = 0;        // the last change of this transform's own pose or parent
    uint64_t _parentStamp = 0;  // the last change of its parent

    mutable bool _dirty = true;
    mutable uint8_t _watched = 0;  // a bit per WatchChannel
    mutable Matrix4 _world{1};
    mutable Quaternion _worldRotation{1, 0, 0, 0};
    mutable Vector3 _worldPosition{0};
    mutable uint64_t _worldStamp = 0;  // while clean: the newest _stamp on the chain to the root
    mutable bool _reportedNonFinite = false;
};

}  // namespace engine
