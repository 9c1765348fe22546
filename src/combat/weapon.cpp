#include "src/combat/weapon.h"

REFLECT_COMPONENT(Weapon) {
    t.Field("Combo", &Weapon::Combo);
    t.Field("Attack", &Weapon::Attack);
}
