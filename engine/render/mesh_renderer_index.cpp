#include "engine/render/mesh_renderer_index.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/mesh_renderer.h"

namespace engine {
namespace {
// Frames between passes that take renderers that came to rest out of the moving list.
constexpr int kPromoteFrames = 30;
// Renderers spanning more grid cells than this are kept in a list of their own.
constexpr int kMaxCellsPerItem = 64;

bool CanStayStill(const MeshRenderer& r) { return !r.hasOwnMesh() && r.drawnMesh() != nullptr; }
}  // namespace

MeshRendererIndex::MeshRendererIndex(Scene& scene) : SceneModule(scene) {
    _entries.reserve(256);
    _moving.reserve(256);
}

void MeshRendererIndex::Add(MeshRenderer& r) {
    if (r._indexSlot != kNone) return;
    uint32_t slot;
    if (!_free.empty()) {
        slot = _free.back();
        _free.pop_back();
    } else {
        slot = static_cast<uint32_t>(_entries.size());
        _entries.emplace_back();
        // Every renderer may be moving, or among the recent ones, at once: the lists have room
        // for all of them from here on, so that frames never grow them.
        if (_moving.capacity() < _entries.size()) _moving.reserve(2 * _entries.size());
        if (_recent.capacity() < _entries.size()) _recent.reserve(2 * _entries.size());
        if (_moved.capacity() < _entries.size()) _moved.reserve(2 * _entries.size());
    }
    Entry& e = _entries[slot];
    e = Entry{};
    e.renderer = &r;
    e.stamp = r.transform().changeStamp();
    e.movingSlot = static_cast<uint32_t>(_moving.size());
    _moving.push_back(slot);
    r._indexSlot = slot;
}

void MeshRendererIndex::Remove(MeshRenderer& r) {
    const uint32_t slot = r._indexSlot;
    if (slot == kNone || slot >= _entries.size() || _entries[slot].renderer != &r) return;
    Entry& e = _entries[slot];
    if (e.still) {
        --_stillCount;
        ++_stale;
    } else {
        const uint32_t last = _moving.back();
        _moving[e.movingSlot] = last;
        _entries[last].movingSlot = e.movingSlot;
        _moving.pop_back();
    }
    e = Entry{};
    _free.push_back(slot);
    r._indexSlot = kNone;
}

void MeshRendererIndex::Changed(MeshRenderer& r) {
    const uint32_t slot = r._indexSlot;
    if (slot < _entries.size() && _entries[slot].renderer == &r && _entries[slot].still) MakeMoving(slot);
}

void MeshRendererIndex::MakeMoving(uint32_t slot) {
    Entry& e = _entries[slot];
    e.still = false;
    --_stillCount;
    ++_stale;
    e.quietFrames = 0;
    e.stamp = e.renderer->transform().changeStamp();
    e.movingSlot = static_cast<uint32_t>(_moving.size());
    _moving.push_back(slot);
}

void MeshRendererIndex::Update() {
    ++_tick;
    scene().TakeMovedTransforms(Transform::kRenderWatch, _moved);
    for (ObjectId id : _moved) {
        // The id was a transform's; while it resolves it is that transform.
        auto* t = static_cast<Transform*>(detail::ResolveObject(id));
        if (!t) continue;
        for (const auto& c : t->gameObject().components()) {
            if (c->type() != TypeOf<MeshRenderer>()) continue;
            const uint32_t slot = static_cast<MeshRenderer&>(*c)._indexSlot;
            if (slot != kNone && _entries[slot].still) MakeMoving(slot);
        }
    }
    _ready = 0;
    for (uint32_t slot : _moving) {
        Entry& e = _entries[slot];
        const uint64_t stamp = e.renderer->transform().changeStamp();
        if (stamp != e.stamp) {
            e.stamp = stamp;
            e.quietFrames = 0;
        } else if (e.quietFrames < kStillFrames) {
            ++e.quietFrames;
        }
        if (e.quietFrames >= kStillFrames && CanStayStill(*e.renderer)) ++_ready;
    }
    if (_ready > 0 && _tick - _lastPromote >= kPromoteFrames) Promote();
    if (_recent.size() > kMaxRecent || _stale > _stillCount / 2 + 64) Rebuild();
}

void MeshRendererIndex::CellRange(const Bounds& b, int& x0, int& x1, int& z0, int& z1) const {
    const Vector3 mn = b.min() - _origin, mx = b.max() - _origin;
    auto cell = [&](float v, int n) { return std::clamp(static_cast<int>(std::floor(v / _cell)), 0, n - 1); };
    x0 = cell(mn.x, _nx);
    x1 = cell(mx.x, _nx);
    z0 = cell(mn.z, _nz);
    z1 = cell(mx.z, _nz);
}

void MeshRendererIndex::Promote() {
    // Renderers at rest become still; their transforms are watched from now on. Until the next
    // rebuild they are visited from the recent list.
    for (size_t i = 0; i < _moving.size();) {
        const uint32_t slot = _moving[i];
        Entry& e = _entries[slot];
        if (e.quietFrames < kStillFrames || !CanStayStill(*e.renderer)) {
            ++i;
            continue;
        }
        const uint32_t last = _moving.back();
        _moving[i] = last;
        _entries[last].movingSlot = static_cast<uint32_t>(i);
        _moving.pop_back();
        e.movingSlot = kNone;
        e.still = true;
        ++_stillCount;
        e.world = e.renderer->bounds();
        e.renderer->transform().Watch(Transform::kRenderWatch);
        _recent.push_back(slot);
    }
    _ready = 0;
    _lastPromote = _tick;
}

void MeshRendererIndex::Rebuild() {
    ++_rebuilds;
    _stale = 0;
    _recent.clear();
    _big.clear();
    _nx = _nz = 0;
    _cellStart.clear();
    _items.clear();
    if (_stillCount == 0) return;

    // A still renderer keeps the bounds it came to rest with: whatever would move them (its
    // transform or an ancestor moving, a new mesh or centre) makes it moving first.
    Vector3 mn(1e30f), mx(-1e30f);
    for (const Entry& e : _entries) {
        if (!e.still) continue;
        mn = glm::min(mn, e.world.min());
        mx = glm::max(mx, e.world.max());
    }
    const float ex = std::max(mx.x - mn.x, 1.0f), ez = std::max(mx.z - mn.z, 1.0f);
    const float target = 4.0f * static_cast<float>(_stillCount) + 64.0f;
    _cell = std::max({std::sqrt(ex * ez / target), ex / 4096.0f, ez / 4096.0f, 1.0f});
    _origin = mn;
    _nx = std::max(1, static_cast<int>(std::ceil(ex / _cell)));
    _nz = std::max(1, static_cast<int>(std::ceil(ez / _cell)));
    const size_t cells = static_cast<size_t>(_nx) * static_cast<size_t>(_nz);
    // Rebuilds in play (scenery that came to rest somewhere else changes the grid's size a
    // little) find room left by the last larger one: the arrays grow with headroom.
    auto room = [](auto& v, size_t n) {
        if (v.capacity() < n) v.reserve(2 * n);
    };
    room(_cellStart, cells + 1);
    room(_fill, cells);
    _cellStart.assign(cells + 1, 0);
    // Counting pass, then the fill: each cell's items are contiguous.
    auto forCells = [&](const Entry& e, auto&& fn) {
        int x0, x1, z0, z1;
        CellRange(e.world, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) fn(static_cast<size_t>(z) * static_cast<size_t>(_nx) + static_cast<size_t>(x));
    };
    auto isBig = [&](const Entry& e) {
        int x0, x1, z0, z1;
        CellRange(e.world, x0, x1, z0, z1);
        return (x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerItem;
    };
    for (uint32_t slot = 0; slot < _entries.size(); ++slot) {
        const Entry& e = _entries[slot];
        if (!e.still) continue;
        if (isBig(e)) {
            room(_big, _big.size() + 1);
            _big.push_back(slot);
            continue;
        }
        forCells(e, [&](size_t c) { ++_cellStart[c + 1]; });
    }
    for (size_t c = 0; c < cells; ++c) _cellStart[c + 1] += _cellStart[c];
    room(_items, _cellStart[cells]);
    _items.resize(_cellStart[cells]);
    _fill.assign(_cellStart.begin(), _cellStart.end() - 1);
    for (uint32_t slot = 0; slot < _entries.size(); ++slot) {
        const Entry& e = _entries[slot];
        if (!e.still || isBig(e)) continue;
        forCells(e, [&](size_t c) { _items[_fill[c]++] = slot; });
    }
}

}  // namespace engine
