/*
 * Hands the command line to platformer::Run and returns its exit code.
 */
#include "apps/platformer/runner.h"

int main(int argc, char** argv) { return platformer::Run(argc, argv); }
