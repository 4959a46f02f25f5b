// The kavrosync60 program.
#include "platform/loop/loop.h"
#include "rotator/builds.h"
#include "rotator/program.h"

int main(int argc, char** argv) {
  platform::BlockProgramSignals();
  return rotator::RunProgram(rotator::BuildNamed("kavrosync60"), argc, argv);
}
