#pragma once
// CharacterSide puts a character into a numbered team (equal sides are allies);
// CharacterName gives it the display name its health bar shows.
#include <cstdint>
#include <string>

#include "engine/core/component.h"

class CharacterSide : public engine::Component {
public:
    int32_t Side = 0;

private:
    REFLECTED_FRIEND;
};

class CharacterName : public engine::Component {
public:
    std::string Name;

private:
    REFLECTED_FRIEND;
};
