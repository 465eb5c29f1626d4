#include "report/Property.h"

namespace KORVCOMMON {

// Interim: the wear report's JSON is not written yet.
void PropertyComposite::WriteWearGaugeJson(Common::OutputStream&, PellamReportKind, uint32_t) {}
void PropertyComposite::WriteJsonObject(Common::OutputStream&, PellamReportKind, uint32_t) {}
void PropertyComposite::WriteJsonPropertyList(Common::OutputStream&, PellamReportKind, uint32_t,
                                              Common::string) {}
void PropertyComposite::WriteJsonDevice(Common::OutputStream&, PellamReportKind, uint32_t) {}
void PropertyComposite::WriteJsonKey(Common::OutputStream&, PellamReportKind, uint32_t, Common::string) {}

}  // namespace KORVCOMMON
