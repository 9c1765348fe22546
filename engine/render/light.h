#pragma once
// Light: the scene's directional light, shining along its object's forward axis, with the
// ambient light that fills the unlit sides and a shadow map over the camera's view. The
// first active light of a scene is used; without one a soft default light keeps shapes
// readable.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Light : public Component {
public:
    // Designer fields.
    Color color = Color::White();
    float intensity = 1;
    Color ambientLight{0.35f, 0.37f, 0.42f, 1};
    bool shadows = true;
    float shadowStrength = 0.6f;  // 0 no darkening, 1 black shadows
    float shadowDistance = 40;    // shadows are cast within this distance from the camera
    // A share of the light's colour that also shines from the viewer, so faces turned away
    // from the light (the deep sides of blocks) keep their colour instead of going dark.
    float fill = 0;

    Vector3 direction() const;  // unit vector the light travels along (world)

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
