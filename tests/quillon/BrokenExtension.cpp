// An extension that cannot be loaded: it needs a function no library defines.

#include "quillon/RequestRecord.h"

extern "C" void QuillonTestMissingFunction();

extern "C" __attribute__((visibility("default"))) int32_t TestExtensionProc(const RequestRecord*, char**,
                                                                            uint32_t*, char**, uint32_t*) {
  QuillonTestMissingFunction();
  return 0;
}
