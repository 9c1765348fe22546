#pragma once
// The game's scenes by build index, shared by the desktop program and the web page.
#include <string>
#include <vector>

namespace platformer {

// The loading screen the application opens with, then the game scene (menu and level) it loads.
extern const std::vector<std::string> kBuildList;
// The scene a run opens without --scene.
std::string DefaultScene();

}  // namespace platformer
