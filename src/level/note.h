#pragma once
// Note: a designer's remark kept in the scene data and shown by the inspector (what a scripted
// object does and how the player meets it). It has no behaviour of its own.
#include <string>

#include "engine/core/component.h"

class Note : public engine::Component {
public:
    std::string Text;

private:
    REFLECTED_FRIEND;
};
