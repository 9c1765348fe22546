#pragma once
// The registry of live characters. Characters lists every registered motor in order of
// registration, so the enemy AI finds targets and allies and the HUD marks them; Character
// is one entry, a snapshot of the character's object and the components others ask about,
// with the screen and line-of-sight tests the AI and HUD use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "src/motor/character_grid.h"
#include "src/motor/motor.h"

class CharacterMotor;
class AIController;

struct Character {
    engine::Ref<engine::GameObject> Object;  // none for an empty record
    engine::Ref<CharacterMotor> Motor;
    engine::Ref<AIController> AI;            // none for the player
    int32_t Side = 0;                        // from the object's CharacterSide; 0 without one
    bool HasSide = false;

    // The object's pivot raised by `height`: a fraction of the capsule's world height when the
    // object has a capsule (0.5 the middle of the body, 1 its top), world units otherwise.
    engine::Vector3 PositionAtHeight(float height) const;
    // The main camera's viewport point (x, y from 0 at the bottom left to 1 at the top right,
    // z the distance in front); zero without a main camera.
    engine::Vector3 ViewportPoint(const engine::Vector3& position) const;
    engine::Vector3 ViewportPoint(float height) const;
    // Whether the main camera has a clear view of `position`, on screen within a margin of
    // `delta` screen heights (negative: that far inside). Only solid scenery on layer 0 more
    // than 0.5 units in front of the point hides it.
    bool CanSeePosition(const engine::Vector3& position, float delta) const;
    bool IsInSight(float height, float delta) const;
    // Allies: equal sides when both have one; otherwise both enemies or both not.
    bool IsSameSide(const Character& other) const {
        if (HasSide && other.HasSide) return Side == other.Side;
        // Whether each record's AI still lives (compared as objects: the type is not needed).
        return (engine::detail::ResolveObject(AI.id()) != nullptr) ==
               (engine::detail::ResolveObject(other.AI.id()) != nullptr);
    }

    static constexpr size_t kSightHits = 16;
    static inline std::array<engine::RaycastHit, kSightHits> _hits{};  // shared by all sight tests
};

class Characters {
public:
    Characters() = delete;

    struct IdHash {
        size_t operator()(engine::ObjectId id) const {
            return std::hash<uint64_t>()((static_cast<uint64_t>(id.generation) << 32) | id.index);
        }
    };

    // The registered characters that are alive, in order of registration, walked lazily. The
    // registry must not change while a walk is in progress.
    class AliveRange {
    public:
        class iterator {
        public:
            using Base = std::vector<Character>::const_iterator;
            iterator(Base it, Base end) : _it(it), _end(end) { skip(); }
            const Character& operator*() const { return *_it; }
            const Character* operator->() const { return &*_it; }
            iterator& operator++() {
                ++_it;
                skip();
                return *this;
            }
            friend bool operator==(const iterator& a, const iterator& b) { return a._it == b._it; }

        private:
            // Inline: the AI walks the registry twice per enemy and frame.
            void skip() {
                while (_it != _end) {
                    const CharacterMotor* motor = _it->Motor.get();
                    if (motor && motor->IsAlive) return;
                    ++_it;
                }
            }
            Base _it, _end;
        };
        iterator begin() const { return {list.begin(), list.end()}; }
        iterator end() const { return {list.end(), list.end()}; }
    };

    static Character Build(CharacterMotor& motor);
    // Adds the motor's entry or refreshes it in place; may be called repeatedly.
    static void Register(CharacterMotor* motor);
    static void Unregister(CharacterMotor* motor);
    // The object's record; one is built and cached when the object never registered. An
    // object without a motor gives an empty record.
    static Character Get(engine::GameObject* object);
    static AliveRange All() { return {}; }
    // Empties the registry (tests, and nothing else: it lives for the whole run).
    static void Reset();

    // The AI's two registry queries, answered through a grid of the characters' positions with
    // the same results as walking the list:
    // Whether a living character other than `self`, on its side, stands between: its distance
    // along `forward` (horizontal, unit) from `from` lies in (0, ahead).
    static bool AllyBetween(const Character& self, const engine::Vector3& from, const engine::Vector3& forward,
                            float ahead);
    // Of the living characters other than `self`, not on its side, nearer to `from` than
    // `distance`, the one latest in registration order; none when there is none.
    static const Character* LastFoeWithin(const Character& self, const engine::Vector3& from, float distance);
    // The grid, rebuilt when the list or any transform changed since it was built.
    static const CharacterGrid& Grid();
    // Of the same build: the characters with a side of the given number, and those with no
    // side. The allies of a character with a side are found in those two.
    static const CharacterGrid& SideGrid(int32_t side);
    static const CharacterGrid& NoSideGrid();

    static inline Character MainPlayer;
    static inline std::unordered_map<engine::ObjectId, Character, IdHash> dictionary;
    static inline std::vector<Character> list;

private:
    static inline CharacterGrid _grid;
    static inline std::unordered_map<int32_t, CharacterGrid> _sideGrids;  // kept when a side empties
    static inline CharacterGrid _noSideGrid, _emptyGrid;
    static inline uint64_t _version = 1, _gridVersion = 0, _gridStamp = 0;
    static inline size_t _gridSize = 0;
    static inline const Character* _gridData = nullptr;
};
