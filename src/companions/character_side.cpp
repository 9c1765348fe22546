/*
 * Registers both data components for reflection, exposing their fields under the names Side and
 * Name; no behaviour lives here.
 */
#include "src/companions/character_side.h"

REFLECT_COMPONENT(CharacterSide) { t.Doc("Puts a character into a numbered team; characters of equal sides are allies and do not fight."); t.Field("Side", &CharacterSide::Side, "the team number"); }
REFLECT_COMPONENT(CharacterName) { t.Doc("The display name a character's health bar shows."); t.Field("Name", &CharacterName::Name, "the name shown"); }
