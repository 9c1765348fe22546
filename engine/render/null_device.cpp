/*
 * Counts what it is given instead of drawing it: the frame counters add up, while the other
 * figures describe just the latest call.
 */
#include <imgui.h>

#include "engine/render/mesh.h"
#include "engine/render/render_device.h"

namespace engine {

void NullRenderDevice::Draw(const FrameData& frame) {
    frames++;
    lastOpaque = static_cast<int>(frame.opaque.size());
    lastTransparent = static_cast<int>(frame.transparent.size());
    lastTriangles = 0;
    for (const auto* list : {&frame.opaque, &frame.transparent})
        for (const DrawItem& item : *list) lastTriangles += static_cast<int>(item.mesh->triangles().size() / 3);
}

void NullRenderDevice::DrawOverlay(ImDrawData* data) {
    overlayFrames++;
    // Null data still counts as an overlay frame, with 0 vertices.
    lastOverlayVertices = data ? data->TotalVtxCount : 0;
}

}  // namespace engine
