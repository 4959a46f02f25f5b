// The start of every rotation program: arguments, the started line, the working folder, the code
// page, and the loop (window or headless) that delivers the events to the window object.
#ifndef KAVRO_ROTATOR_PROGRAM_H_
#define KAVRO_ROTATOR_PROGRAM_H_

#include "rotator/builds.h"

namespace rotator {

// Runs the program of `build`; returns the exit status. Call platform::BlockProgramSignals()
// before it, first thing in main.
int RunProgram(const Build& build, int argc, char** argv);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_PROGRAM_H_
