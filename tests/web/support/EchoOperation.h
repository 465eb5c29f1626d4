#pragma once
// A write operation of array controllers for the operation request's tests:
// its result echoes every argument as "ECHO_<action>_<name>" = value, plus
// "ODD" = a text with quotes, a backslash, "</script>", control characters
// and U+2028; its arguments are described by a colour class, a RAID class
// whose RAID 5 instance gets the writer's parity-group nodes, an open tag
// class that takes every kind and an open unique id class. It counts its runs and how many overlap.
// What it declares the request re-reads after it is given when registered.

#include <atomic>
#include <string>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace WebTest {

extern const std::string kOddText;

class EchoOperation : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  explicit EchoOperation(std::string name, Reread reread = Reread())
      : Core::DeviceOperation(0), m_name(std::move(name)), m_reread(reread) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

  int Runs() const { return m_runs.load(); }
  int MostAtOnce() const { return m_mostAtOnce.load(); }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override { return m_reread; }

 private:
  Common::string pNameImpl() const override { return m_name.c_str(); }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }

  std::string m_name;
  Reread m_reread;
  std::atomic<int> m_running{0};
  std::atomic<int> m_runs{0};
  std::atomic<int> m_mostAtOnce{0};
};

// Appends an echo operation of that name to the array controllers' class
// list (before the engine starts) and answers it.
EchoOperation* RegisterEchoOperation(const std::string& name,
                                     Core::DeviceOperation::Reread reread = Core::DeviceOperation::Reread());

}  // namespace WebTest
