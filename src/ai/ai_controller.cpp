#include "src/ai/ai_controller.h"

REFLECT_COMPONENT(AIController) {}
