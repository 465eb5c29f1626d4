#pragma once

// "OPERATION_READ_SSD_CACHE_STATS": the hit and miss counters the controller
// keeps for an SSD-cached logical drive, as attributes of the result: for
// each side ("READ", "WRITE") "ATTR_NAME_<side>_CACHE_HITS", the three miss
// counts (_MISSES_DO_LOAD, _LOADING, _SKIP), _MISSES_LOCKED (when the reply
// carries the extended counters), _MISSES_TOTAL and, when there was any
// traffic, _HIT_RATE (percent, "%f"). A cached (primary) logical drive reads
// the statistics of its cache logical drive ("ATTR_NAME_CACHE_LUN").
//
// A statistics read the controller refuses answers its failure status (and
// the command's status attributes); nothing else is published then.
//
// Write kind (performed on request; the web front end does not re-enumerate
// after it), pass flags 0. Offered on logical drives that take part in SSD
// caching on a controller whose SSD caching is enabled. Holds no per-call
// state; runs on the caller's thread.

#include "core/AttributeComposite.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

namespace Operations {

class ReadSSDCacheStats : public Schema::VisitorLogicalDrive,
                          public Core::DeviceOperation,
                          public Core::AttributeCompositePublisher,
                          public Core::CapabilityPublisher {
 public:
  ReadSSDCacheStats() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& device) override;
  using Core::DeviceOperation::Visit;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SSD_CACHE_STATS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kNothing};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
