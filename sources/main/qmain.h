#pragma once

// The program: start-up, the event loop and shut-down. Returns the exit code.
int qMain(int argc, char** argv);
