// The sandbox's on-screen controls on phone screens: anchored to the corners, inside the
// screen and apart from each other in landscape and portrait; the keyboard help line only
// where there is a keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/platform/application.h"
#include "engine/ui/rect_transform.h"
#include "src/motor/characters.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine;

struct ScreenCase {
    int width, height;
    bool touch;
};

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

TEST(SandboxLayout, ControlsStayInsideTheScreenAndApartInEveryOrientation) {
    const ScreenCase cases[] = {{1280, 720, false}, {1080, 2400, true}, {2400, 1080, true}, {720, 1280, true},
                                {640, 360, false}};
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Screen::SetSize(c.width, c.height);
        Application::SetMobilePlatform(c.touch);
        {
            Scene scene;
            SceneLoader::InstallAsLoader(scene);
            LoadResult r = SceneLoader::LoadScene(scene, "scenes/sandbox.json");
            ASSERT_TRUE(r) << r.error;
            scene.Step(1.0f / 60);
            GameObject* help = scene.FindById("help");
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->activeInHierarchy(), !c.touch) << "the keyboard help shows only without touch";
            scene.FindById("actionButton")->SetActive(true);  // shown in play when an action is near
            std::vector<std::pair<std::string, Rect>> rects;
            for (const char* id : {"joystick", "jumpButton", "attackButton", "actionButton"}) {
                GameObject* g = scene.FindById(id);
                ASSERT_NE(g, nullptr) << id;
                rects.emplace_back(id, g->GetComponent<RectTransform>()->screenRect());
            }
            const float shorter = static_cast<float>(std::min(c.width, c.height));
            for (size_t i = 0; i < rects.size(); ++i) {
                const auto& [name, r] = rects[i];
                EXPECT_GE(r.xMin(), 0) << name;
                EXPECT_GE(r.yMin(), 0) << name;
                EXPECT_LE(r.xMax(), c.width) << name;
                EXPECT_LE(r.yMax(), c.height) << name;
                // Big enough for a thumb: the joystick about a third of the shorter side.
                if (name == "joystick") {
                    EXPECT_GT(r.width, shorter * 0.25f);
                }
                for (size_t j = i + 1; j < rects.size(); ++j)
                    EXPECT_FALSE(Overlap(r, rects[j].second)) << name << " and " << rects[j].first;
            }
            // In the lower corners: the joystick on the left, the buttons on the right.
            EXPECT_LT(rects[0].second.center().x, c.width * 0.3f);
            for (size_t i = 1; i < rects.size(); ++i) EXPECT_GT(rects[i].second.center().x, c.width * 0.5f);
            for (const auto& [name, r] : rects) EXPECT_LT(r.center().y, c.height * 0.5f) << name;
        }
        Characters::Reset();
    }
    Application::SetMobilePlatform(false);
}

}  // namespace
