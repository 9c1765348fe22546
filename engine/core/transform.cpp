/*
 * Keeps each object's local pose and derives its world matrix, rotation and position on demand,
 * caching them until something on its chain of parents changes. Setters write local values and
 * call MarkDirty, which stamps the transform and flags its subtree; the next world read runs
 * UpdateWorld, which cleans the ancestors first. One counter, g_stamp, numbers the changes, so
 * other code can compare stamps instead of poses. World setters convert into the parent's space
 * and store only local values. SetParent also moves the transform between child and root lists.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {
namespace {
uint64_t g_stamp = 0;

// Builds translation times rotation times scale: scaling the columns of the rotation matrix makes
// scale act first, along the local axes. With no rotation, scale (2, 1, 1) and position (5, 0, 0),
// the local point (1, 0, 0) lands at (7, 0, 0).
Matrix4 Compose(const Vector3& p, const Quaternion& q, const Vector3& s) {
    Matrix4 m = glm::mat4_cast(q);
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vector4(p, 1);
    return m;
}
// Whether every entry is a finite number (x - x is 0 only for those).
bool IsFinite(const Matrix4& m) {
    float sum = 0;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) sum += m[c][r] - m[c][r];
    // Infinity minus infinity and NaN minus NaN are both NaN, and one NaN makes the whole sum NaN,
    // which compares unequal to 0.
    return sum == 0;
}
}  // namespace

uint64_t Transform::globalChangeStamp() { return g_stamp; }

void Transform::MarkDirty() {
    // The stamp is raised even when the transform is already dirty, because changeStamp() of a
    // dirty transform or descendant reads _stamp directly; returning first would hide a second
    // move made before the next world read.
    _stamp = ++g_stamp;
    if (_dirty) return;  // already dirty: every descendant is dirty too (a clean child implies a clean parent)
    _dirty = true;
    if (_watched) WatchedMoved();
    for (Transform* c : _children) c->MarkDescendantsDirty();
}

void Transform::MarkDescendantsDirty() {
    if (_dirty) return;
    _dirty = true;
    if (_watched) WatchedMoved();
    for (Transform* c : _children) c->MarkDescendantsDirty();
}

// A watched transform is clean (Watch computes its pose), so the first change that may move
// it reaches it through the dirty marking above, and it reports once.
void Transform::Watch(WatchChannel channel) const {
    if (_dirty) UpdateWorld();
    _watched = static_cast<uint8_t>(_watched | (1u << channel));
}

void Transform::WatchedMoved() {
    for (int c = 0; c < kWatchChannels; ++c)
        if ((_watched >> c) & 1u) gameObject().scene()._movedTransforms[c].push_back(id());
    _watched = 0;
}

void Transform::UpdateWorld() const {
    if (!_dirty) return;
    if (_parent) {
        // The parent's matrix, rotation and stamp are read directly below, so they must be
        // current; the recursion climbs until it meets a clean ancestor or the root. It also keeps
        // the rule MarkDirty relies on, that a clean child has a clean parent.
        if (_parent->_dirty) _parent->UpdateWorld();
        _world = _parent->_world * Compose(_localPosition, _localRotation, _localScale);
        // Rotation is multiplied up separately rather than extracted from the matrix, so scale
        // does not enter it; normalizing keeps rounding from building up along a deep chain.
        _worldRotation = glm::normalize(_parent->_worldRotation * _localRotation);
        // Own stamp 5 under a parent whose chain reached 9 gives 9, so a clean transform reports
        // an ancestor's move without a walk.
        _worldStamp = std::max(_stamp, _parent->_worldStamp);
    } else {
        _world = Compose(_localPosition, _localRotation, _localScale);
        _worldRotation = _localRotation;
        _worldStamp = _stamp;
    }
    _worldPosition = Vector3(_world[3]);
    _dirty = false;
    if (!IsFinite(_world) && !_reportedNonFinite && gameObject()._live && (!_parent || IsFinite(_parent->_world))) {
        // Reported where it starts (children of such a transform are not finite either), once.
        // Objects still being built are left to their loader, which refuses them.
        _reportedNonFinite = true;
        const Vector3 l = _localPosition;
        Log::Error("Transform of '", gameObject().path(), "': its world pose is not finite (local position ", l.x,
                   ", ", l.y, ", ", l.z, "); an object or a camera was moved beyond the float range");
    }
}

void Transform::SetLocalPosition(const Vector3& p) {
    _localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    _localRotation = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
    _localScale = s;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    _localPosition = p;
    _localRotation = glm::normalize(q);
    MarkDirty();
}

Vector3 Transform::lossyScale() const {
    Vector3 s = _localScale;
    for (const Transform* p = _parent; p; p = p->_parent) s *= p->_localScale;
    return s;
}
Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

void Transform::SetPosition(const Vector3& p) {
    if (_parent) _localPosition = Vector3(glm::inverse(_parent->localToWorldMatrix()) * Vector4(p, 1));
    else _localPosition = p;
    MarkDirty();
}
void Transform::SetRotation(const Quaternion& q) {
    Quaternion n = glm::normalize(q);
    _localRotation = _parent ? glm::normalize(glm::inverse(_parent->rotation()) * n) : n;
    MarkDirty();
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetRotation(q);
    SetPosition(p);
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return Vector3(localToWorldMatrix() * Vector4(p, 1)); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return Vector3(glm::inverse(localToWorldMatrix()) * Vector4(p, 1));
}
Vector3 Transform::TransformVector(const Vector3& v) const { return Vector3(localToWorldMatrix() * Vector4(v, 0)); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return Vector3(glm::inverse(localToWorldMatrix()) * Vector4(v, 0));
}

void Transform::Translate(const Vector3& d, bool worldSpace) {
    SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}
void Transform::Rotate(const Vector3& e, bool worldSpace) {
    Quaternion q = math::Euler(e);
    if (worldSpace) SetRotation(q * rotation());
    else SetLocalRotation(_localRotation * q);
}
void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    if (glm::length(d) < 1e-9f) return;
    SetRotation(math::LookRotation(d, worldUp));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return *t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return _children[static_cast<size_t>(index)];
}

// Each name takes the first matching child and the search does not back up: with two children
// named a, only the second holding b, "a/b" gives null. Empty parts are skipped, so "a//b" works
// like "a/b" and an empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : cur->_children)
            if (c->gameObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    const auto& list = _parent ? _parent->_children : gameObject().scene().roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& list = _parent ? _parent->_children : gameObject().scene()._roots;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // The index counts places after the removal: moving A to 1 in A, B, C leaves B, C and gives B,
    // A, C. The upper bound is the shortened size, which means the end.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && parent->IsChildOf(*this)) {
        Log::Error("SetParent: cannot make '", gameObject().name(), "' a child of its own descendant '",
                   parent->gameObject().name(), "'");
        return;
    }
    if (parent && &parent->gameObject().scene() != &gameObject().scene()) {
        Log::Error("SetParent: '", gameObject().name(), "' and '", parent->gameObject().name(),
                   "' belong to different scenes");
        return;
    }
    // The world pose is taken before relinking, because afterwards the same reads would go through
    // the new parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    Transform* old = _parent;
    Scene& scene = gameObject().scene();
    if (old) std::erase(old->_children, this);
    else std::erase(scene._roots, this);
    _parent = parent;
    if (parent) parent->_children.push_back(this);
    else if (gameObject()._live) scene._roots.push_back(this);
    if (worldPositionStays) {
        if (parent) {
            _localRotation = glm::normalize(glm::inverse(parent->rotation()) * wr);
            _localPosition = Vector3(glm::inverse(parent->localToWorldMatrix()) * Vector4(wp, 1));
            Vector3 ps = parent->lossyScale();
            // Divides per axis: world scale 6 under a parent scale of 3 gives 2. A zero parent
            // axis gives 0 rather than dividing by zero.
            _localScale = Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
        } else {
            _localRotation = wr;
            _localPosition = wp;
            _localScale = ws;
        }
    }
    // Raises hierarchyStamp() for the whole subtree, as descendants take the newest _parentStamp
    // on their way to the root; an ordinary move leaves it alone.
    _parentStamp = ++g_stamp;
    _dirty = false;  // force the walk below to reach every descendant
    MarkDirty();
    scene.OnParentChanged(gameObject(), old);
}

}  // namespace engine
