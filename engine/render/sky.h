#pragma once
// Sky: the backdrop and the air of a scene. The renderer draws the sky as a vertical gradient
// behind everything (ground colour below the horizon, horizon colour at it, zenith colour
// overhead, with a soft glow toward the light) and fades distant surfaces into the horizon
// colour, so the play plane reads in front of the scenery behind it. The first active Sky of
// a scene is used; without one the camera's background colour fills the frame and nothing is
// fogged.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Sky : public Component {
public:
    // Designer fields.
    Color zenithColor{0.30f, 0.52f, 0.85f, 1};
    Color horizonColor{0.78f, 0.86f, 0.93f, 1};
    Color groundColor{0.55f, 0.62f, 0.66f, 1};
    float sunGlow = 0.35f;    // strength of the glow around the light's direction, 0 to 1
    float fogStart = 25;      // distance from the camera where the fog begins
    float fogEnd = 120;       // distance where it reaches `fogMaximum`
    float fogMaximum = 0.85f; // the largest share of the horizon colour in a surface, 0 to 1

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
