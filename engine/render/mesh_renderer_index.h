#pragma once
// The running mesh renderers of a scene, split by whether they move. A renderer whose
// transform has not changed for a while (level blocks, scenery, a crate at rest) is "still":
// its world bounds go into a grid over x and z and its transform is watched, so the renderer
// finds the still renderers near the view through the grid and never visits the others.
// When a watched transform moves, or the renderer's `mesh` or `center` changes, its renderer
// becomes "moving" again and is visited every frame until it rests. Renderers that draw a mesh
// of their own (rebuilt by code) always count as moving. Renderers that came to rest join a
// short list of their own (at most twice a second); the grid is rebuilt when that list is full
// or when many of its entries went stale, so a level whose scenery keeps still never rebuilds
// it and the cost of a frame does not grow with the scenery out of view.
#include <cstdint>
#include <vector>

#include "engine/core/scene.h"
#include "engine/math/math.h"

namespace engine {

class MeshRenderer;

class MeshRendererIndex final : public SceneModule {
public:
    explicit MeshRendererIndex(Scene& scene);

    void Add(MeshRenderer& r);
    void Remove(MeshRenderer& r);
    // The renderer's mesh or centre changed: a still one moves until it rests again.
    void Changed(MeshRenderer& r);

    // Brings the split up to date for this frame (call once before the walks below).
    void Update();
    // Every moving renderer, then every still renderer whose world bounds overlap `box`, each
    // once.
    template <class F> void ForEach(const Bounds& box, F&& fn);

    size_t movingCount() const { return _moving.size(); }
    size_t stillCount() const { return _stillCount; }

    // Frames a transform must keep still before its renderer counts as still.
    static constexpr uint32_t kStillFrames = 30;
    // Still renderers kept outside the grid before it is rebuilt to take them in.
    static constexpr size_t kMaxRecent = 64;
    // Times the grid was rebuilt (for tests).
    uint32_t rebuilds() const { return _rebuilds; }

private:
    static constexpr uint32_t kNone = 0xffffffffu;
    struct Entry {
        MeshRenderer* renderer = nullptr;
        Bounds world;
        uint64_t stamp = 0;        // the transform's changeStamp when last seen
        uint32_t quietFrames = 0;  // frames since the stamp last changed
        uint32_t movingSlot = kNone;
        uint32_t visit = 0;
        bool still = false;
    };
    void MakeMoving(uint32_t e);
    void Promote();
    void Rebuild();
    void CellRange(const Bounds& b, int& x0, int& x1, int& z0, int& z1) const;

    std::vector<Entry> _entries;
    std::vector<uint32_t> _free;
    std::vector<uint32_t> _moving;
    std::vector<ObjectId> _moved;
    size_t _stillCount = 0;
    size_t _stale = 0;      // grid and recent items whose entry left or moved since the last rebuild
    uint32_t _ready = 0;    // moving renderers quiet long enough to become still
    int _lastPromote = -1000000;
    uint32_t _rebuilds = 0;
    uint32_t _visit = 0;
    // The grid: cell (x, z) holds _items[_cellStart[c] .. _cellStart[c + 1]).
    Vector3 _origin{0};
    float _cell = 32;
    int _nx = 0, _nz = 0;
    std::vector<uint32_t> _cellStart;
    std::vector<uint32_t> _items;
    std::vector<uint32_t> _fill;  // rebuild scratch
    std::vector<uint32_t> _big;     // still renderers spanning too many cells: always visited
    std::vector<uint32_t> _recent;  // still renderers that came to rest since the last rebuild
    int _tick = 0;                // calls of Update
};

template <class F> void MeshRendererIndex::ForEach(const Bounds& box, F&& fn) {
    for (size_t i = 0; i < _moving.size(); ++i) fn(*_entries[_moving[i]].renderer);
    if (_stillCount == 0) return;
    if (++_visit == 0) {
        for (Entry& e : _entries) e.visit = 0;
        _visit = 1;
    }
    const Vector3 bmin = box.min(), bmax = box.max();
    auto visit = [&](uint32_t slot) {
        Entry& e = _entries[slot];
        if (!e.still || e.visit == _visit) return;
        e.visit = _visit;
        const Vector3 mn = e.world.min(), mx = e.world.max();
        if (mx.x < bmin.x || mn.x > bmax.x || mx.y < bmin.y || mn.y > bmax.y || mx.z < bmin.z || mn.z > bmax.z) return;
        fn(*e.renderer);
    };
    for (uint32_t slot : _big) visit(slot);
    for (uint32_t slot : _recent) visit(slot);
    if (_nx == 0) return;
    int x0, x1, z0, z1;
    CellRange(box, x0, x1, z0, z1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const size_t c = static_cast<size_t>(z) * static_cast<size_t>(_nx) + static_cast<size_t>(x);
            for (uint32_t k = _cellStart[c]; k < _cellStart[c + 1]; ++k) visit(_items[k]);
        }
}

}  // namespace engine
