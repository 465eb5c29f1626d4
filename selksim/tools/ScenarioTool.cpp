// selksim-scenario: writes a bigger estate made from a scenario file.
//   selksim-scenario controllers K BASE OUT   the base's controllers K times
//   selksim-scenario drives K BASE OUT        K times the drives per controller
//   selksim-scenario check FILE               the identity checks alone

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "selksim/tools/ScenarioGenerator.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: selksim-scenario controllers|drives FACTOR BASE OUT\n"
               "       selksim-scenario check FILE\n");
  // Exit status 2 stands for a wrong command line, 1 for a file or scenario that failed, 0 for
  // success.
  return 2;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  // False when the file could not be opened. An empty file gives true and an empty text, which is
  // later refused as not being a JSON object.
  return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string text, error;
  if (command == "check" && argc == 3) {
    if (!ReadFile(argv[2], text)) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    if (!SelkSim::CheckScenarioIdentities(text, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    return 0;
  }
  if ((command != "controllers" && command != "drives") || argc != 5) return Usage();
  char* end = nullptr;
  const unsigned long factor = std::strtoul(argv[2], &end, 10);
  // Refuses text without digits, trailing characters such as "4x", and "-1", which strtoul wraps
  // to a huge value. The upper bound also makes the casts to unsigned below lossless.
  if (end == argv[2] || *end != '\0' || factor == 0 || factor > 64) {
    std::fprintf(stderr, "FACTOR must be a number from 1 to 64\n");
    return 2;
  }
  if (!ReadFile(argv[3], text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  std::string result;
  const bool made = command == "controllers"
                        ? SelkSim::MultiplyControllers(text, unsigned(factor), result, error)
                        : SelkSim::MultiplyDrivesPerController(text, unsigned(factor), result, error);
  if (!made) {
    std::fprintf(stderr, "%s: %s\n", argv[3], error.c_str());
    return 1;
  }
  // Opened only now because opening empties the file: a refused scenario leaves an existing OUT
  // alone, and OUT may be the same file as BASE, whose text is already in memory.
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << result << '\n';
  // Flushing brings out write errors still hidden by the buffer; a failed open shows up here as
  // well.
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
