#include "src/scripting/executable.h"

// An empty condition list holds whichever way it is combined.
bool Executable::IsValid(engine::GameObject* /*target*/) const { return true; }

REFLECT_COMPONENT(Executable) { t.Field("AnyCondition", &Executable::AnyCondition); }
REFLECT_COMPONENT_BASE(OnAction, Executable) {}
