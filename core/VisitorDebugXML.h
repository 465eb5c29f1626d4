#pragma once

#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "core/DeviceOperation.h"

namespace Core {
class Capability;
}

// Writes a device and its whole subtree as XML to a stream: the type element,
// the attributes, the available operations with their capability trees, the
// unavailable entries, the associations and the children. Every text is
// escaped for XML (quote, apostrophe, "<", ">" and "&").
class VisitorDebugXML : public Core::VisitorDevice {
 public:
  explicit VisitorDebugXML(const Common::shared_ptr<Common::OutputStream>& stream);
  ~VisitorDebugXML() override;

  // Answers "ATTR_VALUE_STATUS_SUCCESS".
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  void WriteCapability(Core::Capability& capability);

  Common::shared_ptr<Common::OutputStream> m_stream;
};
