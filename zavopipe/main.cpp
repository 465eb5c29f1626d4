#include <iostream>

#include "zavopipe/PipeClient.h"

int main(int argc, char** argv) { return RunZavoPipe(argc, argv, std::cin, std::cout, std::cerr); }
