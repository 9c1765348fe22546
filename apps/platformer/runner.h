#pragma once
// The platformer executable: the windowed game, or the headless runner
//   platformer --headless --scene FILE [--input SCRIPT] [--frames N | --seconds S] [--fps 60]
//              [--watch id,...] [--dump FILE] [--trace FILE] [--strict] [--width W] [--height H]
//              [--touch] [--gles] [--data-dir DIR] [--assets DIR] [--screenshot FILE [--at SECONDS]] [--summary]
//              [--antialias auto|msaa|edge|none]
//   platformer --replay RUN [--headless]   (exit 0: the run reproduces, 1: it does not)
//   platformer --edit [--scene FILE]   the level editor (F3 switches between editing and playing)
//   platformer --check SCENE | --types | --help
// The window refuses the options that only make sense headless (see Usage()).
// Exit codes: 0 success, 1 an error was logged under --strict, 2 a load or script error.
#include <string>
#include <vector>

#include "engine/render/render_device.h"

namespace platformer {

struct Options {
    bool headless = false;
    std::string scene;
    std::string input;
    int frames = -1;
    double seconds = -1;
    int fps = 60;
    std::vector<std::string> watch;
    std::string dump, trace;
    bool strict = false;
    int width = 1280, height = 720;
    bool touch = false;
    bool gles = false;  // draw through the OpenGL ES 3.0 path
    engine::AntialiasMode antialias = engine::AntialiasMode::Auto;
    std::string dataDir, assets;
    std::string screenshot;
    double screenshotAt = -1;
    bool summary = false;  // print a short account of the run
    std::string check;     // --check SCENE: report the level scripts' problems and exit
    bool help = false;     // print the usage
    bool types = false;    // print the component reference
    std::string record;    // --record FILE: write the recorded run here at the end (headless)
    std::string replay;    // --replay RUN: play a recorded run back and check that it reproduces
    bool edit = false;     // open the level editor on the scene
    int workers = -1;      // --workers N: threads beside the main one for the animators (-1: the default)
};

// Parses argv; returns an empty string or an error.
std::string ParseOptions(int argc, char** argv, Options& out);
// The usage text --help prints.
const char* Usage();
int Run(int argc, char** argv);

}  // namespace platformer
