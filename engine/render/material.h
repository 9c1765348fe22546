#pragma once
// Material: how a renderer shades its mesh. A small value record, so components swap
// materials by assignment (a trail's override and the default it restores).
#include "engine/math/math.h"

namespace engine {

// A surface pattern drawn over the colours, in the object's own units (it moves and scales
// with the object, so blocks of different sizes keep the same tile size).
enum class MaterialPattern {
    None,
    Tiles,  // a grid of `patternScale` units with darkened seams, and darkened face edges
    Crate,  // a frame around every face and planks across it
};

struct Material {
    Color color = Color::White();  // base colour; its alpha is the opacity when transparent
    bool vertexColors = false;     // multiply the base colour by the mesh's vertex colours
    bool transparent = false;      // alpha-blended, drawn after opaque objects, far to near
    bool unlit = false;            // the colour as is, without light and shadow
    // Colours per face direction, in the mesh's own axes; an alpha of 0 means `color`. Faces
    // turned up (the top of a block, a ramp's slope) get `topColor`, faces along ±x get
    // `sideColor`; the front and back (±z) and the bottom keep `color`. `topBand` paints the
    // top `topBand` units of the other faces in `topColor` too (a grass edge).
    Color topColor{0, 0, 0, 0};
    Color sideColor{0, 0, 0, 0};
    float topBand = 0;
    MaterialPattern pattern = MaterialPattern::None;
    float patternScale = 1;        // tile size in units
    float rim = 0;                 // strength of a light rim on the silhouette (characters), 0 to 1
    // A trail ribbon: opacity falls along the texture coordinate u, from the young end (u = 0)
    // to the tail (u = 1); vertex colours tint it but their alpha is not used.
    bool ribbon = false;

    friend bool operator==(const Material&, const Material&) = default;
};

}  // namespace engine
