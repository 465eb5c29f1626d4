#include "operations/read/ReadRegistration.h"

void RegisterDriveReads() {}
