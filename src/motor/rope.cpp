#include "src/motor/rope.h"

REFLECT_COMPONENT(Rope) { t.State("_capsule", &Rope::_capsule); }
