/*
 * Runs the three registration groups once; later calls return at once.
 */
#include "operations/read/ReadRegistration.h"

void RegisterReadOperations() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterControllerReads();
  RegisterLogicalReads();
  RegisterDriveReads();
}
