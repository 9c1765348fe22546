#include "engine/ui/imgui_overlay.h"

#include <imgui.h>

#include <cfloat>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_draw.h"

namespace engine {
namespace {

struct OverlayState {
    UIDrawList list;
    UITextureResolver textures;
    std::vector<std::pair<const char*, const char*>> lines;
};

OverlayState& S() {
    static OverlayState s;
    return s;
}

ImU32 ToImColor(const Color& c) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(math::Clamp01(c.r), math::Clamp01(c.g), math::Clamp01(c.b), math::Clamp01(c.a)));
}

// The loaded font closest to `size`, preferring one at least as large (scaled down looks
// better than scaled up).
ImFont* PickFont(float size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* best = nullptr;
    for (ImFont* f : atlas->Fonts) {
        if (!best) {
            best = f;
            continue;
        }
        bool fBig = f->FontSize >= size, bestBig = best->FontSize >= size;
        if (fBig != bestBig) {
            if (fBig) best = f;
        } else if (fBig ? f->FontSize < best->FontSize : f->FontSize > best->FontSize) {
            best = f;
        }
    }
    return best ? best : ImGui::GetFont();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits `text` into lines at newlines and where words pass `width`.
void BreakLines(ImFont* font, float size, const std::string& text, float width,
                std::vector<std::pair<const char*, const char*>>& lines) {
    lines.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    float scale = size / font->FontSize;
    while (p <= end) {
        const char* nl = p;
        while (nl < end && *nl != '\n') ++nl;
        // One paragraph [p, nl).
        const char* s = p;
        do {
            const char* brk = nl;
            if (width > 0 && s < nl) {
                brk = font->CalcWordWrapPositionA(scale, s, nl, width);
                if (brk <= s) brk = s + 1;  // a single glyph wider than the box
                while (brk < nl && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;  // whole UTF-8 chars
            }
            const char* e = brk;
            while (e > s && IsBlank(e[-1])) --e;
            lines.emplace_back(s, e);
            s = brk;
            while (s < nl && IsBlank(*s)) ++s;
        } while (s < nl);
        if (nl >= end) break;
        p = nl + 1;
    }
}

void DrawText(ImDrawList* dl, const UIDrawCommand& cmd, float sx, float sy, float screenH) {
    float size = cmd.fontSize * sy;
    if (size <= 0) return;
    ImFont* font = PickFont(size);
    float left = cmd.rect.x * sx, width = cmd.rect.width * sx;
    float top = (screenH - cmd.rect.yMax()) * sy, height = cmd.rect.height * sy;
    auto& lines = S().lines;
    BreakLines(font, size, *cmd.text, width, lines);
    float total = size * static_cast<float>(lines.size());
    int a = static_cast<int>(cmd.alignment);
    int row = a / 3, col = a % 3;  // 0 upper/left, 1 middle/center, 2 lower/right
    float y = top + (row == 0 ? 0 : row == 1 ? (height - total) * 0.5f : height - total);
    ImU32 color = ToImColor(cmd.color);
    for (auto [b, e] : lines) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0, b, e).x;
        float x = left + (col == 0 ? 0 : col == 1 ? (width - w) * 0.5f : width - w);
        if (b < e) dl->AddText(font, size, ImVec2(x, y), color, b, e);
        y += size;
    }
}

}  // namespace

void SetUITextureResolver(UITextureResolver resolver) { S().textures = std::move(resolver); }

void DrawUIList(const UIDrawList& list, ImDrawList* dl) {
    if (!dl) dl = ImGui::GetBackgroundDrawList();
    ImVec2 display = ImGui::GetIO().DisplaySize;
    float screenH = static_cast<float>(Screen::height());
    float sx = display.x / static_cast<float>(Screen::width());
    float sy = display.y / screenH;
    for (const UIDrawCommand& cmd : list.commands) {
        if (cmd.kind == UIDrawCommand::Kind::Text) {
            DrawText(dl, cmd, sx, sy, screenH);
            continue;
        }
        // Screen pixels from the bottom left to ImGui's y-down display coordinates.
        ImVec2 a(cmd.rect.xMin() * sx, (screenH - cmd.rect.yMax()) * sy);
        ImVec2 b(cmd.rect.xMax() * sx, (screenH - cmd.rect.yMin()) * sy);
        void* tex = cmd.texture && S().textures ? S().textures(*cmd.texture) : nullptr;
        if (tex) dl->AddImage(tex, a, b, ImVec2(0, 0), ImVec2(1, 1), ToImColor(cmd.color));
        else dl->AddRectFilled(a, b, ToImColor(cmd.color));
    }
}

void DrawUIOverlay(Scene& scene) {
    BuildUIDrawList(scene, S().list);
    DrawUIList(S().list);
}

}  // namespace engine
