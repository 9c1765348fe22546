#include "engine/render/overlay.h"

#include <imgui.h>

#include <algorithm>
#include <memory>

namespace engine {
namespace {

struct Entry {
    int handle;
    int order;
    std::shared_ptr<Overlay::Callback> callback;  // shared: a running callback survives list changes
    bool removed = false;
};

struct Registry {
    std::vector<Entry> entries;  // sorted by order, then by handle
    int nextHandle = 1;
    bool open = false;
    bool dirty = false;  // removed entries wait for the end of the frame
};

Registry& R() {
    static Registry r;
    return r;
}

void Compact(Registry& r) {
    std::erase_if(r.entries, [](const Entry& e) { return e.removed; });
    r.dirty = false;
}

}  // namespace

int Overlay::Add(Callback callback, int order) {
    Registry& r = R();
    int handle = r.nextHandle++;
    Entry e{handle, order, std::make_shared<Callback>(std::move(callback))};
    if (r.open) {
        // Appended out of order; sorted in at the end of the frame.
        r.entries.push_back(std::move(e));
        r.dirty = true;
    } else {
        auto at = std::upper_bound(r.entries.begin(), r.entries.end(), order,
                                   [](int o, const Entry& x) { return o < x.order; });
        r.entries.insert(at, std::move(e));
    }
    return handle;
}

void Overlay::Remove(int handle) {
    Registry& r = R();
    for (Entry& e : r.entries)
        if (e.handle == handle) e.removed = true;
    if (r.open) r.dirty = true;
    else Compact(r);
}

int Overlay::count() {
    int n = 0;
    for (const Entry& e : R().entries) n += !e.removed;
    return n;
}

bool Overlay::frameOpen() { return R().open; }

ImFont* Overlay::Font(float pixelSize) {
    if (!R().open || !ImGui::GetCurrentContext()) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* atLeast = nullptr;  // the smallest font of at least pixelSize
    ImFont* largest = nullptr;
    for (ImFont* f : atlas->Fonts) {
        if (f->FontSize >= pixelSize && (!atLeast || f->FontSize < atLeast->FontSize)) atLeast = f;
        if (!largest || f->FontSize > largest->FontSize) largest = f;
    }
    return atLeast ? atLeast : largest;
}

const std::vector<float>& Overlay::fontSizes() {
    static const std::vector<float> sizes = {13, 16, 20, 24, 32, 48, 64};
    return sizes;
}

void Overlay::RunCallbacks(Scene& scene) {
    Registry& r = R();
    r.open = true;
    // Only the entries present when the frame opened run; the list may grow meanwhile.
    const size_t n = r.entries.size();
    for (size_t i = 0; i < n; ++i) {
        if (r.entries[i].removed) continue;
        std::shared_ptr<Callback> cb = r.entries[i].callback;  // the callback may remove itself
        (*cb)(scene);
    }
    r.open = false;
    if (r.dirty) {
        Compact(r);
        std::stable_sort(r.entries.begin(), r.entries.end(),
                         [](const Entry& a, const Entry& b) { return a.order < b.order; });
    }
}

}  // namespace engine
