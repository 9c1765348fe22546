/*
 * Renders a UI draw list through ImGui primitives. The overlay entry point builds the scene's list
 * into shared static state and hands it to the list drawer, which walks the commands in order, so
 * later ones cover earlier ones. Rectangles arrive in screen pixels with y up and are converted to
 * ImGui's y-down display units on the way to the text, icon, shape or plain rectangle code. Text
 * reuses one shared line buffer, so drawing must stay on one thread.
 */
#include "engine/ui/imgui_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_draw.h"

namespace engine {
namespace {

struct OverlayState {
    UIDrawList list;
    UITextureResolver textures;
    // Begin and end pointers into the string of the text command being drawn; they are stale once
    // that string changes. Kept here so the buffer's capacity survives between draws.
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
        // With fonts of 14, 20 and 32, a request for 18 picks 20, the smallest that is large
        // enough; a request for 40 picks 32, the largest there is.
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
    // The comparison includes the end, so empty text yields one empty line and "a\n" yields "a"
    // plus an empty line.
    while (p <= end) {
        const char* nl = p;
        while (nl < end && *nl != '\n') ++nl;
        // One paragraph [p, nl).
        const char* s = p;
        // Runs at least once, so an empty paragraph still takes up a line. A width of zero or less
        // turns wrapping off.
        do {
            const char* brk = nl;
            if (width > 0 && s < nl) {
                brk = font->CalcWordWrapPositionA(scale, s, nl, width);
                // Forces progress, since a break at the start would repeat forever. One byte may
                // cut a character, so the next loop moves on past UTF-8 continuation bytes.
                if (brk <= s) brk = s + 1;  // a single glyph wider than the box
                while (brk < nl && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;  // whole UTF-8 chars
            }
            // Blanks at the break belong to neither line: trimmed here so they don't shift centred
            // or right-aligned text, and skipped below so the next line doesn't start indented.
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
    // The upper edge is yMax with y up, so it is subtracted from the screen height: for height
    // 1080, yMax 1000 and sy 0.5, top is 40.
    float top = (screenH - cmd.rect.yMax()) * sy, height = cmd.rect.height * sy;
    auto& lines = S().lines;
    BreakLines(font, size, *cmd.text, width, lines);
    float total = size * static_cast<float>(lines.size());
    int a = static_cast<int>(cmd.alignment);
    // Relies on TextAnchor's declaration order, three columns to a row: MiddleRight is 5, giving
    // row 1 and column 2.
    int row = a / 3, col = a % 3;  // 0 upper/left, 1 middle/center, 2 lower/right
    // Text taller than its box is not clipped here: with height 40 and total 60, middle alignment
    // starts 10 above the box, and lower alignment 20 above.
    float y = top + (row == 0 ? 0 : row == 1 ? (height - total) * 0.5f : height - total);
    ImU32 color = ToImColor(cmd.color);
    for (auto [b, e] : lines) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0, b, e).x;
        float x = left + (col == 0 ? 0 : col == 1 ? (width - w) * 0.5f : width - w);
        // Empty lines draw nothing but still advance y below.
        if (b < e) dl->AddText(font, size, ImVec2(x, y), color, b, e);
        y += size;
    }
}

// An ellipse filling the box [a, b] (display coordinates), as a path of the draw list.
void EllipsePath(ImDrawList* dl, ImVec2 a, ImVec2 b, float inset) {
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    // The inset shrinks both radii, and the floor of 0.5 keeps them positive when it exceeds the
    // box's half size.
    const float rx = std::max((b.x - a.x) * 0.5f - inset, 0.5f), ry = std::max((b.y - a.y) * 0.5f - inset, 0.5f);
    // Larger ellipses get more segments: a radius of 100 gives 50, and small ones stay at 24. The
    // path is left open for the caller to fill or to stroke closed.
    const int segments = std::clamp(static_cast<int>(std::max(rx, ry) * 0.5f), 24, 96);
    for (int i = 0; i < segments; ++i) {
        float t = 2 * math::kPi * static_cast<float>(i) / static_cast<float>(segments);
        dl->PathLineTo(ImVec2(c.x + std::cos(t) * rx, c.y + std::sin(t) * ry));
    }
}

void DrawShape(ImDrawList* dl, const UIDrawCommand& cmd, ImVec2 a, ImVec2 b, float scale) {
    const ImU32 fill = ToImColor(cmd.color);
    const ImU32 line = ToImColor(cmd.outlineColor);
    const float width = cmd.outline * scale;
    const bool filled = cmd.color.a > 0;
    switch (cmd.shape) {
        case ImageShape::Rectangle:
        case ImageShape::RoundedRectangle: {
            float r = cmd.shape == ImageShape::Rectangle ? 0.0f : cmd.cornerRadius * scale;
            // Caps the radius at half the smaller side, where the corners meet: 12 on a 40 by 16
            // box becomes 8.
            r = std::min(r, std::min(b.x - a.x, b.y - a.y) * 0.5f);
            if (filled) dl->AddRectFilled(a, b, fill, r);
            if (width > 0) {
                // ImGui centres a stroke on its path, so moving the path in by half the width
                // keeps the outline inside the box. The radius shrinks equally to keep the outer
                // curve: radius 12 and width 4 stroke along radius 10.
                ImVec2 h(width * 0.5f, width * 0.5f);
                dl->AddRect(ImVec2(a.x + h.x, a.y + h.y), ImVec2(b.x - h.x, b.y - h.y), line, std::max(r - h.x, 0.0f),
                            0, width);
            }
            break;
        }
        case ImageShape::Circle:
            if (filled) {
                EllipsePath(dl, a, b, 0);
                dl->PathFillConvex(fill);
            }
            if (width > 0) {
                // Inset by half the stroke width, so the outer edge of the outline meets the edge
                // of the fill.
                EllipsePath(dl, a, b, width * 0.5f);
                dl->PathStroke(line, ImDrawFlags_Closed, width);
            }
            break;
    }
}

// Glyphs on a unit square, x right and y up, fitted to the middle of the element.
void DrawIcon(ImDrawList* dl, const UIDrawCommand& cmd, ImVec2 a, ImVec2 b, float scale) {
    // A box from (0, 0) to (60, 40) gives side 40 and origin (10, 40), a centred square whose v
    // axis P flips to point up.
    const float side = std::min(b.x - a.x, b.y - a.y);
    const ImVec2 origin((a.x + b.x - side) * 0.5f, (a.y + b.y + side) * 0.5f);  // bottom left
    auto P = [&](float u, float v) { return ImVec2(origin.x + u * side, origin.y - v * side); };
    const ImU32 col = ToImColor(cmd.color);
    const float w = std::max(cmd.thickness * scale, 1.0f);
    auto stroke = [&](std::initializer_list<ImVec2> pts) {
        dl->PathClear();
        for (const ImVec2& p : pts) dl->PathLineTo(p);
        dl->PathStroke(col, 0, w);
    };
    auto chevron = [&](float angle, float v0) {
        // An upward chevron centred at (0.5, v0), turned by `angle` about the centre.
        const float c = std::cos(angle), s = std::sin(angle);
        // Turns about the middle of the square, counterclockwise for positive angles. At a quarter
        // turn the tip (0.5, 0.63) lands on (0.37, 0.5), which makes the left arrow.
        auto R = [&](float u, float v) {
            float x = u - 0.5f, y = v - 0.5f;
            return P(0.5f + x * c - y * s, 0.5f + x * s + y * c);
        };
        stroke({R(0.24f, v0 - 0.14f), R(0.5f, v0 + 0.13f), R(0.76f, v0 - 0.14f)});
    };
    switch (cmd.glyph) {
        case IconGlyph::ArrowUp: chevron(0, 0.5f); break;
        case IconGlyph::ArrowLeft: chevron(0.5f * math::kPi, 0.5f); break;
        case IconGlyph::ArrowDown: chevron(math::kPi, 0.5f); break;
        case IconGlyph::ArrowRight: chevron(-0.5f * math::kPi, 0.5f); break;
        case IconGlyph::Jump:
            chevron(0, 0.66f);
            chevron(0, 0.42f);
            stroke({P(0.26f, 0.16f), P(0.74f, 0.16f)});
            break;
        case IconGlyph::Sword: {
            // A blade from the guard up and to the right, a cross guard, a grip and a pommel.
            const float hw = 0.055f;  // half the blade's width, along (-1, 1) / sqrt 2
            dl->AddQuadFilled(P(0.40f - hw, 0.40f + hw), P(0.40f + hw, 0.40f - hw), P(0.76f + hw, 0.76f - hw),
                              P(0.76f - hw, 0.76f + hw), col);
            dl->AddTriangleFilled(P(0.76f - hw, 0.76f + hw), P(0.76f + hw, 0.76f - hw), P(0.87f, 0.87f), col);
            stroke({P(0.22f, 0.54f), P(0.54f, 0.22f)});  // guard
            stroke({P(0.38f, 0.38f), P(0.22f, 0.22f)});  // grip
            dl->AddCircleFilled(P(0.19f, 0.19f), w * 0.95f, col);
            break;
        }
        case IconGlyph::Hand: {
            // The corner with the higher v comes first because P maps it to the smaller display y,
            // giving ImGui its upper left corner. The fingers start below this top edge so they
            // join the palm.
            dl->AddRectFilled(P(0.30f, 0.52f), P(0.72f, 0.14f), col, side * 0.12f);
            stroke({P(0.35f, 0.48f), P(0.35f, 0.76f)});
            stroke({P(0.46f, 0.48f), P(0.46f, 0.84f)});
            stroke({P(0.57f, 0.48f), P(0.57f, 0.82f)});
            stroke({P(0.67f, 0.46f), P(0.67f, 0.72f)});
            stroke({P(0.32f, 0.30f), P(0.18f, 0.48f)});  // thumb
            break;
        }
    }
}

}  // namespace

void SetUITextureResolver(UITextureResolver resolver) { S().textures = std::move(resolver); }

void DrawUIList(const UIDrawList& list, ImDrawList* dl) {
    if (!dl) dl = ImGui::GetBackgroundDrawList();
    ImVec2 display = ImGui::GetIO().DisplaySize;
    float screenH = static_cast<float>(Screen::height());
    // Converts pixels to display units, which differ on high-density screens: 1920 pixels across a
    // display width of 960 give 0.5.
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
        if (cmd.kind == UIDrawCommand::Kind::Icon) {
            // Stroke widths take the smaller of the two scales, so they stay even in both
            // directions when the axes scale differently.
            DrawIcon(dl, cmd, a, b, std::min(sx, sy));
            continue;
        }
        if (cmd.shape != ImageShape::Rectangle || cmd.outline > 0) {
            DrawShape(dl, cmd, a, b, std::min(sx, sy));
            continue;
        }
        void* tex = cmd.texture && S().textures ? S().textures(*cmd.texture) : nullptr;
        // Texture coordinate (0, 0) goes to the upper left corner, and the colour multiplies the
        // texture.
        if (tex) dl->AddImage(tex, a, b, ImVec2(0, 0), ImVec2(1, 1), ToImColor(cmd.color));
        else dl->AddRectFilled(a, b, ToImColor(cmd.color));
    }
}

void DrawUIOverlay(Scene& scene) {
    BuildUIDrawList(scene, S().list);
    DrawUIList(S().list);
}

}  // namespace engine
