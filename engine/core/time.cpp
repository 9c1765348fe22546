/*
 * Holds the one shared clock state and resets it to defaults.
 */
#include "engine/core/time.h"

namespace engine {
Time::State Time::s;
void Time::Reset() { s = State{}; }
}  // namespace engine
