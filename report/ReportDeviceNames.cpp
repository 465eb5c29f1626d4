#include "report/ReportDeviceNames.h"
