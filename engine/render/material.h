#pragma once
// Material: how a renderer shades its mesh. A small value record, so components swap
// materials by assignment (a trail's override and the default it restores).
#include "engine/math/math.h"

namespace engine {

struct Material {
    Color color = Color::White();  // base colour; its alpha is the opacity when transparent
    bool vertexColors = false;     // multiply the base colour by the mesh's vertex colours
    bool transparent = false;      // alpha-blended, drawn after opaque objects, far to near
    bool unlit = false;            // the colour as is, without light and shadow

    friend bool operator==(const Material&, const Material&) = default;
};

}  // namespace engine
