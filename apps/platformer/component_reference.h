#pragma once
// The component reference: every component type of the registry with its designer fields (their
// types and defaults, records flattened to dotted names as scene files and load errors spell
// them), its read-only state, methods and message handlers, and the records met in lists.
// Printed by `platformer --types`; docs/components.md is this output (`make docs`).
#include <ostream>

namespace platformer {

void WriteComponentReference(std::ostream& out);

}  // namespace platformer
