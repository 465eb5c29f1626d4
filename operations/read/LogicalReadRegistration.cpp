#include "operations/read/ReadRegistration.h"

void RegisterLogicalReads() {}
