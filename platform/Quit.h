#pragma once

namespace platform {

// Ask the program to quit. Works also before the event loop runs: the flag
// tells main() not to start the loop at all.
void requestQuit();
bool quitRequested();
// For tests that start the program's windows more than once in one process.
void clearQuitRequest();

// A quit that a running job held up (a window refused to close under it):
// remembered until the job ends, which then carries it out or drops it.
void deferQuit();
bool quitDeferred();
void dropDeferredQuit();

}  // namespace platform
