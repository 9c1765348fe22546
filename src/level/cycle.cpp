#include "src/level/cycle.h"

REFLECT_ENUM(CycleTarget) {
    t.Member("Loop", CycleTarget::Loop);
    t.Member("Home", CycleTarget::Home);
    t.Member("Out", CycleTarget::Out);
}

REFLECT_COMPONENT(Cycle) { t.Field("Target", &Cycle::Target); }
