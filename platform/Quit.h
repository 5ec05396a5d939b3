#pragma once

namespace platform {

// Ask the program to quit. Works also before the event loop runs: the flag
// tells main() not to start the loop at all.
void requestQuit();
bool quitRequested();
// For tests that start the program's windows more than once in one process.
void clearQuitRequest();

}  // namespace platform
