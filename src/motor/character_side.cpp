/*
 * Makes the team number and display name available to reflection.
 */
#include "src/motor/character_side.h"

REFLECT_COMPONENT(CharacterSide) { t.Field("Side", &CharacterSide::Side); }
REFLECT_COMPONENT(CharacterName) { t.Field("Name", &CharacterName::Name); }
