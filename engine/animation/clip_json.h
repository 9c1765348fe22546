#pragma once
// Clip parsing shared by clip files and clips written inline in a controller.
#include <memory>

#include "engine/animation/animation_clip.h"
#include "engine/animation/json_read.h"

namespace engine::animjson {

std::shared_ptr<AnimationClip> ParseClip(const json& j, const JsonPath& p);

}  // namespace engine::animjson
