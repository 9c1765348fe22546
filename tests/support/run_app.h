#pragma once
// Runs the platformer program in-process with `args` (without the program name), as the
// command line would; returns its exit code. Tests that use it link platformer_app.
#include <string>
#include <vector>

#include "apps/platformer/runner.h"

namespace engine::test {

inline int RunPlatformer(std::vector<std::string> args) {
    args.insert(args.begin(), "platformer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return platformer::Run(static_cast<int>(argv.size()), argv.data());
}

}  // namespace engine::test
