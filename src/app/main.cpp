#include "app/program.h"
#include "base/allocator.h"

int main(int argc, char** argv) {
  // Before any thread starts: the answers' large buffers stay in the heap
  // from one request to the next.
  varlo::base::KeepFreedMemory();
  return varlo::app::RunProgram(argc, argv);
}
