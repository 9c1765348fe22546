/*
 * Tests derive from the fixture here and drive a real scene frame by frame. Before each test the
 * engine's and the game's global state is reset and in-memory recorders are installed; afterwards
 * the scene is cleared first and the globals are reset again. A test may install the fake ads,
 * then loads a scene, sets input and steps frames, and reads the results from scene objects or
 * from the recorded vectors. Those vectors belong to the fixture, and the recorders only point at
 * them.
 */
#pragma once
// A world for the game's flow, dialogs and ads: a scene with scripted input, a clean
// preferences store, analytics recorded in memory, and a controllable ad service.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/ads.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/prefs.h"
#include "engine/ui/rect_transform.h"
#include "src/ads/ad_manager.h"
#include "src/ads/simulated_ad_view.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"

namespace game_test {

// Events as "custom checkpointstart1" or "progression Started checkpointstart 1".
struct RecordingAnalytics : engine::AnalyticsSink {
    // Not owned: the sink is handed over to Analytics, while the test reads the events from the
    // fixture.
    std::vector<std::string>* events;
    explicit RecordingAnalytics(std::vector<std::string>* e) : events(e) {}
    void CustomEvent(std::string_view name) override { events->push_back("custom " + std::string(name)); }
    void ProgressionEvent(engine::ProgressionStatus s, std::string_view a, std::string_view b) override {
        events->push_back(std::string("progression ") + engine::ProgressionStatusName(s) + " " + std::string(a) + " " +
                          std::string(b));
    }
};

// An ad service whose answers the test gives: it records every call with the game time, and
// the test delivers notifications through callbacks().
struct FakeMediation : engine::AdMediation {
    struct Call {
        std::string op;
        engine::AdKind kind;
        float time;
    };
    // Not owned, so the record can still be read after the service itself has been replaced.
    std::vector<Call>* calls;
    // Indexed by the value of the AdKind. The test sets a flag to make that kind available,
    // whatever unit id is asked for.
    bool ready[engine::kAdKindCount] = {};
    bool initialized = false;
    std::function<void()> onInit;
    explicit FakeMediation(std::vector<Call>* c) : calls(c) {}

    void Record(const char* op, engine::AdKind k) { calls->push_back({op, k, engine::Time::time()}); }
    // Only stores the callback; it runs from the first Tick after this, so initialization is never
    // finished within the call itself.
    void Initialize(std::function<void()> cb) override { onInit = std::move(cb); }
    bool isInitialized() const override { return initialized; }
    void Load(engine::AdKind k, const std::string&) override { Record("Load", k); }
    bool IsReady(engine::AdKind k, const std::string&) const override { return ready[static_cast<int>(k)]; }
    void Show(engine::AdKind k, const std::string&) override {
        Record("Show", k);
        // An ad is used up by showing it: the test must set the flag again before the next one. No
        // notification is sent from here.
        ready[static_cast<int>(k)] = false;
    }
    void CreateView(engine::AdKind k, const std::string&, engine::AdViewPosition) override { Record("Create", k); }
    void SetBannerBackgroundColor(const std::string&, const engine::Color&) override {}
    void ShowView(engine::AdKind k, const std::string&) override { Record("ShowView", k); }
    void HideView(engine::AdKind k, const std::string&) override { Record("HideView", k); }
    void Tick(float) override {
        if (onInit && !initialized) {
            // Set before the call, so that code run by the callback already sees an initialized
            // service, and later ticks don't call it again.
            initialized = true;
            onInit();
        }
    }
    int Count(const char* op, engine::AdKind k) const {
        int n = 0;
        for (auto& c : *calls) n += c.op == op && c.kind == k;
        return n;
    }
};

struct GameWorld : ::testing::Test {
    engine::Scene scene;
    engine::ScriptedInput input;
    std::vector<std::string> events;
    std::vector<FakeMediation::Call> adCalls;
    std::vector<std::string> opened;  // web addresses the game asked to open

    void SetUp() override {
        using namespace engine;
        Time::Reset();
        Input::Reset();
        Application::Reset();
        Screen::SetSize(1280, 720);
        Prefs::ResetForTests();
        Prefs::DeleteAll();
        UIController::ResetStatics();
        PopUp::ResetStatics();
        AdManager::ResetStatics();
        GameSettings::Reset();
        Analytics::SetSink(std::make_unique<RecordingAnalytics>(&events));
        Ads::SetMediation(nullptr);
        Application::SetURLLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        SceneManager::SetBuildList({"scenes/loading.json", "scenes/game.json"});
        // The loader, the active scene and the hooks must be in place before Load, because scenes
        // are also reloaded by the game itself during a frame.
        SceneLoader::InstallAsLoader(scene);
        scene.MakeActive();
        // Scripted input is committed as part of a step, so a key or pointer change needs a Frame
        // before the game can see it.
        scene.SetFrameHooks({[this] { input.Commit(); }, nullptr});
    }
    void TearDown() override {
        using namespace engine;
        // Goes first, while the services that components may use are still installed.
        scene.Clear();
        Analytics::SetSink(nullptr);
        Ads::SetMediation(nullptr);
        Application::Reset();
        Input::Reset();
        Time::SetTimeScale(1);
        UIController::ResetStatics();
        PopUp::ResetStatics();
        AdManager::ResetStatics();
        GameSettings::Reset();
    }

    // Installs the fake ad service (before the scene that holds the ad manager loads).
    FakeMediation& UseFakeAds() {
        auto f = std::make_unique<FakeMediation>(&adCalls);
        // Taken before the move; valid until another service is set, at the latest in TearDown.
        FakeMediation& ref = *f;
        engine::Ads::SetMediation(std::move(f));
        return ref;
    }

    void Load(const std::string& path) {
        engine::LoadResult r = engine::SceneLoader::LoadScene(scene, path);
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(r) << r.error;
    }
    void Frame() { scene.Step(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Rounds to the nearest whole frame: 0.13 s is 7.8 frames, plus 0.5 gives 8.3, cut to 8.
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

    engine::GameObject& Obj(const std::string& id) {
        engine::GameObject* g = scene.FindById(id);
        EXPECT_NE(g, nullptr) << "no object " << id;
        return *g;
    }
    template <class T> T& Comp(const std::string& id) {
        T* c = Obj(id).GetComponent<T>();
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
    // A mouse press and release on the middle of an element.
    void Click(const std::string& id) { Click(Obj(id)); }
    void Click(engine::GameObject& obj) {
        engine::Vector2 p = engine::RectTransform::ScreenRectOf(obj).center();
        // Press and release each get a frame of their own; set together, they would reach the game
        // in a single commit.
        input.PointerDown(-1, p.x, p.y);
        Frame();
        input.PointerUp(-1);
        Frame();
    }
    // Looked up on each call, as Next reloads the scene.
    UIController& ui() { return *UIController::Instance; }
    // Closes the simulated full-screen ad showing (the game stands still under it) as soon as
    // it can be closed; nothing when none shows.
    void CloseFullScreenAd() {
        Frame();
        SimulatedAdView* view = AdManager::Instance ? AdManager::Instance->GetComponent<SimulatedAdView>() : nullptr;
        if (!view || !view->fullScreen()->activeInHierarchy()) return;
        // Waits at most 3600 frames, one minute of steps, so a close button that never appears
        // fails the test instead of hanging it.
        for (int i = 0; i < 60 * 60 && !view->closeButton()->gameObject().activeInHierarchy(); ++i) Frame();
        Click(view->closeButton()->gameObject());
        ASSERT_FALSE(view->fullScreen()->activeInHierarchy());
    }
};

}  // namespace game_test
