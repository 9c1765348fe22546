/*
 * Registers Tally's two handlers by message name, so SendMessage can reach them.
 */
#include "tests/effects/effects_fixture.h"

REFLECT_COMPONENT(effects_test::Tally) {
    t.Message("OnLand", &effects_test::Tally::OnLand);
    t.Message("OnHit", &effects_test::Tally::OnHit);
}
