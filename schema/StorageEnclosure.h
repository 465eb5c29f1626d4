#pragma once

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/List.h"
#include "common/Pair.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// One drive enclosure. It may be reached over several (port, box) addresses
// of its controller; discovery keeps one enclosure and records each address.
// Its identity key is chosen by discovery.
class StorageEnclosure : public Common::CloneableInherit<Core::DeviceComposite,
                                                         Common::shared_ptr<Core::Device>, StorageEnclosure>,
                         public BMICForwardDevice,
                         public DeviceOperationRegistry<StorageEnclosure>,
                         public Common::LocalStaticAllocator<StorageEnclosure, 9, 8> {
 public:
  typedef Common::pair<unsigned char, unsigned char> PortBox;

  // Publishes the type, "ATTR_NAME_BOX" and "ATTR_NAME_SERIAL_NUMBER" (also
  // when empty).
  StorageEnclosure(uint8_t boxNumber, const Common::string& serialNumber, const Common::string& identityKey,
                   const uint8_t& passThroughAddress);
  // The copy shares the enclosure processor device.
  StorageEnclosure(const StorageEnclosure& other);
  ~StorageEnclosure() override;

  // Appends the address; no duplicate test.
  void AddPortBox(const PortBox& portBox) { m_portBoxes.PushBack(portBox); }
  Common::list<PortBox>& GetPortBoxList() { return m_portBoxes; }
  const Common::string& GetIdentityKey() const { return m_identityKey; }
  uint8_t GetPassThroughAddress() const { return m_passThroughAddress; }
  void SetEnclosureProcessor(Common::shared_ptr<Core::Device> processor) { m_processor = processor; }
  Common::shared_ptr<Core::Device> GetEnclosureProcessor() const { return m_processor; }

  // Another enclosure with the same identity key.
  bool IsSameDevice(const Core::Device& other) const override;
  // Takes the key, the address list, the pass-through address and the
  // processor of the found enclosure.
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;

  Common::string m_identityKey;
  Common::list<PortBox> m_portBoxes;
  uint8_t m_passThroughAddress;
  Common::shared_ptr<Core::Device> m_processor;
};

}  // namespace Schema
