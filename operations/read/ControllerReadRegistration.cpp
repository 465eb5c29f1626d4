#include "operations/read/ReadRegistration.h"

void RegisterControllerReads() {}
