/*
 * Makes the remark's text available to reflection as a field.
 */
#include "src/level/note.h"

REFLECT_COMPONENT(Note) { t.Field("Text", &Note::Text); }
