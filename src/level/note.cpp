/*
 * Describes the component and its one text field to reflection.
 */
#include "src/level/note.h"

REFLECT_COMPONENT(Note) { t.Doc("A designer's remark on an object, shown by the F1 inspector; no behaviour."); t.Field("Text", &Note::Text, "the remark"); }
