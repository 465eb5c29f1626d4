#include <signal.h>

#include <iostream>

#include "zavopipe/PipeClient.h"

int main(int argc, char** argv) {
  // A reader that has gone must not end the program by a signal: its
  // writes then fail, and it still ends with 0.
  signal(SIGPIPE, SIG_IGN);
  return RunZavoPipe(argc, argv, std::cin, std::cout, std::cerr);
}
