/*
 * Checks what the interface hands over for drawing: labels made in OnGUI, text shadows, and the
 * overlay that passes a draw list on to ImGui. Components feed BuildUIDrawList, which fills a
 * UIDrawList in drawing order; DrawUIList then turns such a list into ImGui vertices. Labels are
 * gathered during Frame(), so a change to one shows only after another Frame() and a new build.
 * Draw list rectangles have y growing upwards, while OnGUI and ImGui count from the top, hence the
 * flips against a screen height of 600.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>

#include "engine/ui/gui.h"
#include "engine/ui/imgui_overlay.h"
#include "engine/ui/ui_draw.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

// Draws a frame-time readout in the top right corner from OnGUI.
class UiCornerLabel : public Component {
public:
    // Fully transparent by default, which adds no shadow command; the test gives it a visible
    // colour later.
    Color shadow{0, 0, 0, 0};
    void OnGUI() override {
        GUI::Label(Rect(0, 0, static_cast<float>(Screen::width()), 20), "16.7 ms",
                   GUIStyle{18, TextAnchor::UpperRight, Color(0.9f, 0.9f, 0.9f, 1), shadow});
    }
};

}  // namespace

REFLECT_COMPONENT(UiCornerLabel) {}

namespace {

using GuiTest = UIWorld;

TEST_F(GuiTest, LabelsOfTheLastPassAreDrawnAfterTheCanvases) {
    GameObject& canvas = MakeCanvas();
    MakeBox(canvas, "Box", {0, 0, 50, 50});
    GameObject& g = scene.CreateGameObject("Fps");
    auto& label = g.AddComponent<UiCornerLabel>();
    Frame();
    ASSERT_EQ(GUI::labels().size(), 1u);
    EXPECT_EQ(GUI::labels()[0].text, "16.7 ms");

    UIDrawList list;
    BuildUIDrawList(scene, list);
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(list.commands[0].kind, UIDrawCommand::Kind::Rect);
    const UIDrawCommand& text = list.commands[1];
    EXPECT_EQ(text.kind, UIDrawCommand::Kind::Text);
    EXPECT_EQ(*text.text, "16.7 ms");
    // The label has y 0 and height 20 counted from the top, which becomes 600 - 0 - 20 = 580 from
    // the bottom.
    EXPECT_EQ(text.rect, Rect(0, 580, 800, 20)) << "the label's top edge is the screen's";
    EXPECT_EQ(text.alignment, TextAnchor::UpperRight);
    EXPECT_EQ(text.fontSize, 18);

    // With a shadow colour, a darker copy goes first, a tenth of the font size down and right.
    label.shadow = Color(0, 0, 0, 0.8f);
    // OnGUI reads the shadow colour, so the label has to be issued again before the list is
    // rebuilt.
    Frame();
    BuildUIDrawList(scene, list);
    ASSERT_EQ(list.commands.size(), 3u);
    const UIDrawCommand& shadow = list.commands[1];
    EXPECT_EQ(*shadow.text, "16.7 ms");
    EXPECT_EQ(shadow.color, Color(0, 0, 0, 0.8f));
    // A tenth of 18 is 1.8, which comes out as 2 whole pixels: x goes from 0 to 2 and y from 580
    // down to 578.
    EXPECT_EQ(shadow.rect, Rect(2, 578, 800, 20));
    EXPECT_EQ(list.commands[2].color, Color(0.9f, 0.9f, 0.9f, 1));
    EXPECT_EQ(list.commands[2].rect, Rect(0, 580, 800, 20));

    Frame();
    EXPECT_EQ(GUI::labels().size(), 1u) << "each pass replaces the last one";
    label.SetEnabled(false);
    // A disabled component gets no OnGUI call, and the pass still clears the label of the frame
    // before.
    Frame();
    EXPECT_TRUE(GUI::labels().empty());
}

// Runs the overlay in a headless ImGui context and reads back the vertices it emits.
struct ImGuiFrame {
    // ImGui needs a display size, a time step and a built font atlas before NewFrame().
    ImGuiFrame(float w, float h) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = 1.0f / 60;
        // Keeps ImGui from reading or writing a settings file.
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int pw, ph;
        // Called for its side effect of building the atlas; the pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &pw, &ph);
        ImGui::NewFrame();
    }
    ~ImGuiFrame() {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    // Bounds of the vertices of the background list from vertex `from` on.
    static Rect Bounds(int from, ImU32* color = nullptr) {
        // Starting at `from` leaves out what was drawn earlier in the same frame. With no new
        // vertices the width comes out negative, so callers can tell by checking that it is above
        // 0. `color` receives the last vertex's colour, which stands for the whole shape only if
        // it has a single colour.
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        ImVec2 mn(FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX);
        for (int i = from; i < dl->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = dl->VtxBuffer[i];
            mn = ImVec2(std::min(mn.x, v.pos.x), std::min(mn.y, v.pos.y));
            mx = ImVec2(std::max(mx.x, v.pos.x), std::max(mx.y, v.pos.y));
            if (color) *color = v.col;
        }
        return Rect(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
    }
    static int VertexCount() { return ImGui::GetBackgroundDrawList()->VtxBuffer.Size; }
};

TEST_F(GuiTest, OverlayMapsScreenPixelsToImGuiCoordinates) {
    ImGuiFrame frame(800, 600);
    UIDrawList list;
    list.AddRect({100, 50, 200, 100}, {1, 0, 0, 1});
    int start = ImGuiFrame::VertexCount();
    DrawUIList(list);
    ImU32 color = 0;
    Rect r = ImGuiFrame::Bounds(start, &color);
    // The top edge in ImGui is 600 - 50 - 100 = 450.
    EXPECT_EQ(r, Rect(100, 450, 200, 100)) << "y grows downwards from the top in ImGui";
    EXPECT_EQ(color, IM_COL32(255, 0, 0, 255));

    // Text aligned in its rectangle: right-aligned ends at the right edge, lower-aligned at the
    // bottom; a long string wraps onto more lines inside the width.
    std::string word = "Score";
    struct { TextAnchor a; bool right, bottom; } rows[] = {
        {TextAnchor::UpperLeft, false, false}, {TextAnchor::LowerRight, true, true},
    };
    Rect box(300, 200, 200, 100);  // ImGui y from 300 to 400
    for (auto& row : rows) {
        list.Clear();
        list.AddText(box, word, 20, row.a, {1, 1, 1, 1});
        start = ImGuiFrame::VertexCount();
        DrawUIList(list);
        Rect t = ImGuiFrame::Bounds(start);
        ASSERT_GT(t.width, 0);
        // The tolerances allow for glyphs that do not fill their line right up to its edges.
        EXPECT_NEAR(row.right ? t.xMax() : t.xMin(), row.right ? 500 : 300, 3);
        EXPECT_NEAR(row.bottom ? t.yMax() : t.yMin(), row.bottom ? 400 : 300, 6);
    }
    std::string longText = "a rather long line of interface text that cannot fit";
    list.Clear();
    list.AddText(box, longText, 20, TextAnchor::UpperCenter, {1, 1, 1, 1});
    start = ImGuiFrame::VertexCount();
    DrawUIList(list);
    Rect t = ImGuiFrame::Bounds(start);
    // The box spans x 300 to 500, with one pixel of slack on each side. At font size 20, a single
    // line would stay well below a height of 40.
    EXPECT_GE(t.xMin(), 299);
    EXPECT_LE(t.xMax(), 501);
    EXPECT_GT(t.height, 40) << "wrapped onto several lines";
}

}  // namespace

namespace {
// The offset is a tenth of the font size, 30 / 10 = 3, so the shadow moves from (100, 200) to
// (103, 197). It comes first so that the text covers it, and the group's 0.5 fades both: the
// shadow from 0.8 to 0.4 and the text from 1 to 0.5.
TEST_F(GuiTest, ATextsShadowIsDrawnFirstOffsetAndFadedWithItsGroup) {
    GameObject& canvas = MakeCanvas();
    GameObject& g = MakeElement(canvas, "Notice", {{0, 0}, {0, 0}, {0, 0}, {300, 40}, {100, 200}});
    auto& text = g.AddComponent<Text>();
    text.text = "Check Point Saved";
    text.fontSize = 30;
    text.color = Color(1, 0.9f, 0.35f, 1);
    UIDrawList list;
    BuildUIDrawList(scene, list);
    ASSERT_EQ(list.commands.size(), 1u);  // no shadow by default

    text.shadow = Color(0, 0, 0, 0.8f);
    g.AddComponent<CanvasGroup>().alpha = 0.5f;
    BuildUIDrawList(scene, list);
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(list.commands[0].rect, Rect(103, 197, 300, 40));
    EXPECT_EQ(list.commands[0].color, Color(0, 0, 0, 0.4f));
    EXPECT_EQ(list.commands[1].rect, Rect(100, 200, 300, 40));
    EXPECT_EQ(list.commands[1].color, Color(1, 0.9f, 0.35f, 0.5f));
}
}  // namespace
