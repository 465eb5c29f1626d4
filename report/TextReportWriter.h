#pragma once
// The plain-text renderings: the device report (kind 4) and the SSD wear
// report (kind 5). Lines end with CR LF; property names and values stand in
// columns (values from column 40), values wrap at 160 bytes.

#include <cstddef>
#include <cstdint>

#include "common/Stream.h"
#include "common/String.h"
#include "report/Property.h"

namespace KORVCOMMON {

// The report frame on the root: header lines, device summary, consolidated
// errors (kind 4 only) and one section per top-level device.
void WriteTextReport(Common::OutputStream& stream, const Property& root, PellamReportKind kind);

}  // namespace KORVCOMMON
