/*
 * Builds the simulated ads' interface once, then makes it mirror the service. Awake creates the
 * objects and leaves the banner, the medium rectangle and the full-screen cover inactive;
 * LateUpdate reads the service's state and switches them on or off to match. Presses travel the
 * other way: a button's handler only calls the service, and the result appears when a later
 * LateUpdate reads the new state. No copy of the ad's state is kept here, so the picture cannot
 * drift from what the service reports.
 */
#include "src/ads/simulated_ad_view.h"

#include <cstdio>
#include <cmath>
#include <string>

#include "engine/core/scene.h"
#include "engine/platform/ads_simulated.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "src/game/back_key.h"

using namespace engine;

namespace {
// Null when no service is installed or when it is of another type, so callers test the result. It
// is looked up at each use, which lets the button handlers capture nothing and follow a service
// replaced after Build.
SimulatedAdMediation* Sim() { return dynamic_cast<SimulatedAdMediation*>(Ads::mediation()); }

// With equal anchors `size` is the element's own size. With anchors spread from 0 to 1 it is added
// to the parent's extent on that axis: 0 fills the parent, and -60 leaves 30 units free at each
// side when the pivot is central.
GameObject& Element(Scene& scene, GameObject& parent, const char* name, Vector2 anchorMin, Vector2 anchorMax,
                    Vector2 pivot, Vector2 size, Vector2 position) {
    GameObject& g = scene.CreateGameObject(name, &parent.transform());
    auto& rt = g.AddComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.sizeDelta = size;
    rt.anchoredPosition = position;
    return g;
}

Text& Label(Scene& scene, GameObject& parent, const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 size,
            Vector2 position, int fontSize, const std::string& text) {
    GameObject& g = Element(scene, parent, name, anchorMin, anchorMax, {0.5f, 0.5f}, size, position);
    auto& t = g.AddComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = TextAnchor::MiddleCenter;
    // The caption lies over its parent's button; as a raycast target it would stand between the
    // pointer and that button.
    t.raycastTarget = false;
    return t;
}

// The results are string literals, so LateUpdate can compare them as views without copying or
// lifetime concerns.
const char* KindTitle(AdKind k) {
    switch (k) {
        case AdKind::Rewarded: return "Rewarded advertisement";
        case AdKind::AppOpen: return "App-open advertisement";
        default: return "Advertisement";
    }
}
}  // namespace

void SimulatedAdView::Awake() { Build(); }

void SimulatedAdView::Build() {
    Scene& s = scene();
    GameObject& root = s.CreateGameObject("Simulated Ads", &transform());
    root.AddComponent<RectTransform>();
    auto& canvas = root.AddComponent<Canvas>();
    canvas.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    // Scaled by the screen's shorter side, like the game's own canvas: the banner and the
    // medium rectangle keep one size in both orientations (as an ad service sizes its views
    // by the display's density), so the play screen can be laid out around them.
    canvas.referenceResolution = {720, 720};
    // On a 1080 x 1920 screen the scale is the smaller of 1080/720 and 1920/720, which is 1.5, so
    // the 320-unit banner is 480 pixels wide; turned to 1920 x 1080 it stays so.
    canvas.screenMatchMode = CanvasScreenMatchMode::Expand;
    canvas.sortingOrder = kSortingOrder;

    // Views first, so that a full-screen ad covers them.
    GameObject& mrec = Element(s, root, "MRec", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {300, 250}, {0, -8});
    mrec.AddComponent<Image>().color = {0.93f, 0.93f, 0.9f, 1};
    mrec.AddComponent<Button>().onClick.AddListener([] {
        if (auto* m = Sim()) m->ClickView(AdKind::MRec);
    });
    _mrecText = Ref<Text>(&Label(s, mrec, "Caption", {0, 0}, {1, 1}, {0, 0}, {0, 0}, 22,
                                 "Medium rectangle\n(simulated ad)"));
    _mrecText.get()->color = {0.2f, 0.2f, 0.25f, 1};
    mrec.SetActive(false);
    _mrec = Ref<GameObject>(&mrec);

    GameObject& banner = Element(s, root, "Banner", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {320, 50}, {0, 0});
    _bannerImage = Ref<Image>(&banner.AddComponent<Image>());
    banner.AddComponent<Button>().onClick.AddListener([] {
        if (auto* m = Sim()) m->ClickView(AdKind::Banner);
    });
    _bannerText = Ref<Text>(&Label(s, banner, "Caption", {0, 0}, {1, 1}, {0, 0}, {0, 0}, 18, "Banner (simulated ad)"));
    banner.SetActive(false);
    _banner = Ref<GameObject>(&banner);

    // Stretched over the whole canvas, it makes the entire screen one button: a press anywhere
    // outside the close control counts as a click on the ad.
    GameObject& full = Element(s, root, "Full Screen Ad", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    full.AddComponent<Image>().color = {0.06f, 0.07f, 0.1f, 0.96f};
    full.AddComponent<Button>().onClick.AddListener([] {
        if (auto* m = Sim()) m->Click();
    });
    // The texts span the screen less a margin and wrap, so they fit a portrait screen too.
    _title = Ref<Text>(&Label(s, full, "Title", {0, 0.5f}, {1, 0.5f}, {-60, 80}, {0, 130}, 54, "Advertisement"));
    _unit = Ref<Text>(&Label(s, full, "Unit", {0, 0.5f}, {1, 0.5f}, {-60, 70}, {0, 45}, 22, ""));
    _unit.get()->color = {0.7f, 0.72f, 0.78f, 1};
    _countdown = Ref<Text>(&Label(s, full, "Countdown", {0, 0.5f}, {1, 0.5f}, {-60, 90}, {0, -50}, 34, ""));
    _countdown.get()->color = {1, 0.85f, 0.3f, 1};
    GameObject& close = Element(s, full, "Close", {1, 1}, {1, 1}, {1, 1}, {90, 90}, {-20, -20});
    close.AddComponent<Image>().color = {0.85f, 0.25f, 0.2f, 1};
    auto& closeButton = close.AddComponent<Button>();
    // Nothing is hidden here: the cover goes once the service stops reporting a shown ad.
    closeButton.onClick.AddListener([] {
        if (auto* m = Sim()) m->Close();
    });
    Label(s, close, "Caption", {0, 0}, {1, 1}, {0, 0}, {0, 0}, 48, "X");
    _close = Ref<Button>(&closeButton);
    // Escape (a phone's back button) closes the ad once it may be closed, and until then
    // reaches nothing under it.
    full.AddComponent<BackKey>().Button = Ref<Button>(&closeButton);
    full.SetActive(false);
    _fullScreen = Ref<GameObject>(&full);
}

void SimulatedAdView::LateUpdate() {
    SimulatedAdMediation* m = Sim();
    const SimulatedAdMediation::FullScreen* shown = m ? m->showing() : nullptr;
    if (GameObject* full = _fullScreen.get()) {
        full->SetActive(shown != nullptr);
        if (shown) {
            float left = std::max(0.0f, shown->duration - shown->elapsed);
            // Rounding up keeps the count from reading 0 while time remains: with a duration of 5
            // and 2.9 elapsed, 2.1 is left and 3 is shown.
            int seconds = static_cast<int>(std::ceil(left));
            // The texts are rewritten only when they change (once a second), so a frame with
            // an ad showing allocates nothing.
            char count[96];
            if (shown->kind == AdKind::Rewarded) {
                if (left > 0) std::snprintf(count, sizeof count, "Reward in %d s (closing now forfeits it)", seconds);
                else std::snprintf(count, sizeof count, "Reward earned: close the ad");
            } else if (left > 0) {
                std::snprintf(count, sizeof count, "You can close this ad in %d s", seconds);
            } else {
                // An empty string clears the last countdown line, which would otherwise stay on
                // screen.
                count[0] = '\0';
            }
            auto show = [](Text* t, std::string_view s) {
                if (t && t->text != s) t->text = s;
            };
            show(_countdown.get(), count);
            show(_title.get(), KindTitle(shown->kind));
            if (Text* t = _unit.get()) {
                constexpr std::string_view kHead = "Simulated ad unit ", kTail = ": nothing is fetched";
                const std::string_view text = t->text, id = shown->adUnitId;
                // Compares piece by piece to avoid building the string just to test it. The length
                // goes first: a still empty text fails there, before substr could be asked for a
                // position past its end, which throws.
                const bool same = text.size() == kHead.size() + id.size() + kTail.size() && text.starts_with(kHead) &&
                                  text.substr(kHead.size(), id.size()) == id && text.ends_with(kTail);
                if (!same) t->text = std::string(kHead).append(id).append(kTail);
            }
            // The service decides when closing is allowed, not the countdown computed above.
            if (Button* b = _close.get()) b->gameObject().SetActive(m->CanClose());
        }
    }
    // A view appears only when created, loaded and set visible together; without a simulated
    // service both views are switched off.
    auto sync = [&](AdKind kind, const Ref<GameObject>& obj) {
        GameObject* g = obj.get();
        if (!g) return;
        bool on = false;
        if (m) {
            const auto& v = m->view(kind);
            on = v.created && v.loaded && v.visible;
        }
        g->SetActive(on);
    };
    sync(AdKind::Banner, _banner);
    sync(AdKind::MRec, _mrec);
    if (m)
        if (Image* img = _bannerImage.get()) {
            Color c = m->view(AdKind::Banner).background;
            // A transparent background colour still shows where the banner is.
            img->color = c.a > 0 ? c : Color{0.2f, 0.22f, 0.26f, 0.92f};
        }
}

REFLECT_COMPONENT(SimulatedAdView) { t.Doc("Draws the desktop's simulated ads (made by code)."); }
