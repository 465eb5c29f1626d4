#pragma once

// Reads of an enclosure processor's configuration mode (as stored and as in
// force) and of whether it zones its drives. Catalogued for enclosure
// processors but not enabled at start-up.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Publishes "ATTR_NAME_NVRAM_CONFIGURATION_MODE" and
// "ATTR_NAME_CURRENT_CONFIGURATION_MODE"; a mode byte without a name leaves
// its attribute as it was.
class ReadSEPConfigurationMode : public Schema::VisitorSEP, public Core::DeviceOperation {
 public:
  ReadSEPConfigurationMode() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::SEP& sep) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SEP_CONFIGURATION_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Publishes "ATTR_NAME_ENABLE_SEP_ZONING".
class ReadSEPZoning : public Schema::VisitorSEP, public Core::DeviceOperation {
 public:
  ReadSEPZoning() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::SEP& sep) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SEP_ZONING"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
