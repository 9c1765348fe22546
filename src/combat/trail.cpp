#include "src/combat/trail.h"

REFLECT_COMPONENT(Trail) {
    t.Field("Height", &Trail::Height);
    t.Field("MaxTime", &Trail::MaxTime);
    t.Field("FadeSpeed", &Trail::FadeSpeed);
    t.State("_fade", &Trail::_fade);
    t.State("_fadeTarget", &Trail::_fadeTarget);
    t.Method("Show", &Trail::Show);
    t.Method("Hide", &Trail::Hide);
}
