/*
 * Keeps the registry of characters and answers questions about them: where a height on the body
 * lies, whether the camera sees it, and which allies or foes are near. Register and Unregister
 * maintain an ordered list and a lookup by object id, and bump a version. The ally and foe queries
 * read grids that are rebuilt on demand when the version or the transform stamp no longer matches.
 * Grid items refer back to the list by index.
 */
#include "src/motor/characters.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/physics/collider.h"
#include "src/ai/ai_controller.h"
#include "src/input/player_controller.h"
#include "src/companions/character_side.h"
#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

// --- Character ------------------------------------------------------------------------------

namespace {
engine::Camera* MainCameraFor(const engine::GameObject* object) {
    return object ? engine::Camera::main(object->scene()) : engine::Camera::main();
}
}  // namespace

Vector3 Character::PositionAtHeight(float height) const {
    const engine::GameObject* o = Object.get();
    if (!o) return Vector3(0);
    // With a capsule, height is a fraction of the capsule's scaled height: 0.5 on a 2-unit capsule
    // at scale 1 gives 1 unit. Without one it is taken as world units.
    if (std::fabs(height) > math::Epsilon)
        if (const auto* capsule = o->GetComponent<engine::CapsuleCollider>())
            height *= o->transform().TransformVector(Vector3(0, capsule->height.get(), 0)).y;
    return o->transform().position() + Vector3(0, height, 0);
}

Vector3 Character::ViewportPoint(const Vector3& position) const {
    const engine::Camera* camera = MainCameraFor(Object.get());
    return camera ? camera->WorldToViewportPoint(position) : Vector3(0);
}

Vector3 Character::ViewportPoint(float height) const { return ViewportPoint(PositionAtHeight(height)); }

bool Character::CanSeePosition(const Vector3& position, float delta) const {
    const engine::Camera* camera = MainCameraFor(Object.get());
    if (!camera) return false;
    const Vector3 v = camera->WorldToViewportPoint(position);
    // The same margin in pixels on both axes.
    const float m = delta * static_cast<float>(engine::Screen::height()) / static_cast<float>(engine::Screen::width());
    // Written as a negated range test so that NaN coordinates count as out of view. On a 1920 by
    // 1080 screen a delta of 0.1 allows 0.1 vertically and about 0.056 horizontally.
    if (!(v.x >= -m && v.x <= 1 + m && v.y >= -delta && v.y <= 1 + delta)) return false;
    if (!(v.z > math::Epsilon)) return false;

    const Vector3 from = camera->transform().position();
    const Vector3 d = position - from;
    const float distance = glm::length(d);
    const int n = engine::Physics::Raycast(camera->scene(), from, d / distance, engine::Physics::Infinity,
                                           std::span<engine::RaycastHit>(_hits));
    for (int i = 0; i < n; ++i) {
        const engine::RaycastHit& hit = _hits[static_cast<size_t>(i)];
        if (!hit.collider || hit.collider->isTrigger) continue;
        if (hit.collider->gameObject().layer() != 0) continue;
        // The ray has no length limit, so hits behind the point must be passed over. The half unit
        // of slack also ignores surfaces at the point itself: for a point 10 away, a hit at 9.4
        // blocks and one at 9.6 does not.
        if (hit.distance < distance - 0.5f) return false;
    }
    return true;
}

bool Character::IsInSight(float height, float delta) const {
    if (!Object.get()) return false;
    return CanSeePosition(PositionAtHeight(height), delta);
}

// --- Characters -----------------------------------------------------------------------------

Character Characters::Build(CharacterMotor& motor) {
    engine::GameObject& object = motor.gameObject();
    Character c;
    c.Object = &object;
    c.Motor = &motor;
    c.AI = object.GetComponent<AIController>();
    if (const CharacterSide* side = object.GetComponent<CharacterSide>()) {
        c.Side = side->Side;
        c.HasSide = true;
    }
    return c;
}

void Characters::Register(CharacterMotor* motor) {
    if (!motor) return;
    const Character record = Build(*motor);
    dictionary[motor->gameObject().id()] = record;
    // The first registered character with a PlayerController takes this place and holds it for as
    // long as its object exists.
    if (!MainPlayer.Object.get() && motor->GetComponent<PlayerController>()) MainPlayer = record;
    bool replaced = false;
    for (Character& entry : list) {
        if (entry.Motor.get() == motor) {
            // Registering again refreshes the entry in place, so its index and the registry order
            // stay the same.
            entry = Build(*motor);
            replaced = true;
        }
    }
    if (!replaced) list.push_back(record);
    ++_version;
}

void Characters::Unregister(CharacterMotor* motor) {
    if (!motor) return;
    dictionary.erase(motor->gameObject().id());
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Motor.get() == motor) {
            // Erasing shifts the index of every later entry, so the version must change for the
            // grids to be rebuilt.
            list.erase(it);
            ++_version;
            break;
        }
    }
}

Character Characters::Get(engine::GameObject* object) {
    if (!object) return {};
    auto it = dictionary.find(object->id());
    if (it != dictionary.end()) return it->second;
    CharacterMotor* motor = object->GetComponent<CharacterMotor>();
    if (!motor) return {};
    // A miss is cached in the lookup only. The character does not join the list, so the grid
    // queries do not see it until it is registered.
    return dictionary.emplace(object->id(), Build(*motor)).first->second;
}

void Characters::Reset() {
    MainPlayer = {};
    dictionary.clear();
    list.clear();
    ++_version;
}

const CharacterGrid& Characters::Grid() {
    const uint64_t stamp = engine::Transform::globalChangeStamp();
    // The size and data pointer also catch a list that was resized or reallocated without a
    // version change.
    if (_gridVersion == _version && _gridStamp == stamp && _gridSize == list.size() && _gridData == list.data())
        return _grid;
    _grid.Clear();
    _noSideGrid.Clear();
    // Side grids are emptied rather than removed, so their storage is reused and a side with
    // nobody left simply yields no items.
    for (auto& [side, grid] : _sideGrids) grid.Clear();
    for (size_t i = 0; i < list.size(); ++i)
        if (const engine::GameObject* o = list[i].Object.get()) {
            const engine::Vector3 p = o->transform().position();
            const auto index = static_cast<uint32_t>(i);
            _grid.Add(index, p);
            (list[i].HasSide ? _sideGrids[list[i].Side] : _noSideGrid).Add(index, p);
        }
    _grid.Finish();
    _noSideGrid.Finish();
    for (auto& [side, grid] : _sideGrids) grid.Finish();
    _gridVersion = _version;
    _gridStamp = engine::Transform::globalChangeStamp();  // reading positions moves nothing
    _gridSize = list.size();
    _gridData = list.data();
    return _grid;
}

const CharacterGrid& Characters::SideGrid(int32_t side) {
    // Called for its refresh; the returned grid is not needed here.
    Grid();
    const auto it = _sideGrids.find(side);
    // Uses find rather than operator[], so asking about an unknown side does not add a grid for
    // it.
    return it == _sideGrids.end() ? _emptyGrid : it->second;
}

const CharacterGrid& Characters::NoSideGrid() {
    Grid();
    return _noSideGrid;
}

bool Characters::AllyBetween(const Character& self, const Vector3& from, const Vector3& forward, float ahead) {
    const engine::GameObject* own = self.Object.get();
    auto ally = [&](const CharacterGrid::Item& item) {
        // Distance along forward only; sideways offset is not tested. With ahead 5, a character 3
        // units in front passes and one 6 units in front fails. The test is needed because the
        // grid hands over whole cells.
        const float cf = glm::dot(forward, item.position - from);
        if (!(cf > 0 && cf < ahead)) return false;
        const Character& c = list[item.index];
        if (!c.IsSameSide(self)) return false;
        const engine::GameObject* other = c.Object.get();
        if (!other || other == own) return false;
        const CharacterMotor* motor = c.Motor.get();
        return motor && motor->IsAlive;
    };
    // Only whether there is one counts, so the grids may be visited in any order. A character
    // with a side has allies only among its own side and those without one.
    if (!self.HasSide) return Grid().VisitBand(from, forward, 0, ahead, ally);
    return SideGrid(self.Side).VisitBand(from, forward, 0, ahead, ally) ||
           NoSideGrid().VisitBand(from, forward, 0, ahead, ally);
}

const Character* Characters::LastFoeWithin(const Character& self, const Vector3& from, float distance) {
    const engine::GameObject* own = self.Object.get();
    const Character* last = nullptr;
    size_t lastIndex = 0;
    Grid().VisitNear(from, distance, [&](const CharacterGrid::Item& item) {
        // The grid visits in cell order, so the highest list index is tracked to get the last foe
        // in registry order: of matches 2 and 7, 7 wins whichever comes first.
        if (last && item.index < lastIndex) return false;
        if (!(glm::length(item.position - from) < distance)) return false;
        const Character& c = list[item.index];
        const CharacterMotor* motor = c.Motor.get();
        if (!motor || !motor->IsAlive) return false;
        const engine::GameObject* other = c.Object.get();
        if (!other || other == own || c.IsSameSide(self)) return false;
        // Points into the list, so the result holds only until the list next changes.
        last = &c;
        lastIndex = item.index;
        // Returning false keeps the visit going, since a later cell may hold a higher index.
        return false;
    });
    return last;
}
