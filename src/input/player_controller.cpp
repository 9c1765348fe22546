#include "src/input/player_controller.h"

REFLECT_COMPONENT(PlayerController) {}
