// zavo_device_tree_dump ESTATE [OUT]: brings the engine's tree up to an
// estate (bench/Estates.h) and writes "device.js" of the whole tree in
// English, as the interface asks for it, to OUT or standard output: the
// reply to compare byte for byte between two builds of the engine.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/Estates.h"
#include "core/EngineLock.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/StorageJSProxy.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ESTATE [OUT]\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!BenchEstates::UseEstate(argv[1], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  Core::EngineLock lock;
  std::ostringstream out;
  {
    ZAVOWEBCORE::StorageJSProxy writer(out);
    writer.WriteTree(BenchEstates::Root(),
                     ZAVOWEBCORE::StorageJSProxy::MapperPtr(ZAVOWEBCORE::GetLanguageMapper("en")), 5000,
                     ZAVOWEBCORE::StorageJSProxy::FULL, false);
  }
  if (argc > 2) {
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    return file ? 0 : 1;
  }
  std::cout << out.str();
  return 0;
}
