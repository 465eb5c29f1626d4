#pragma once

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeSource.h"
#include "core/EventSource.h"

namespace Core {

class Device;

class EventPublisher {
 public:
  virtual ~EventPublisher();
};

class CloneConsumer {
 public:
  virtual ~CloneConsumer();
};

}  // namespace Core

// Compares two states of a device subtree and hands each difference to a
// subscriber as one event record: a device that appeared, one that
// disappeared, or one attribute that was removed, changed or added. Records
// of a device come before those of its descendants. Takes no lock: it reads
// private copies of the tree.
class EventDelta : public Core::AttributePublisher, public Core::EventPublisher {
 public:
  static constexpr char ATTR_NAME_EVENT_TIME_STAMP[] = "ATTR_NAME_EVENT_TIME_STAMP";
  static constexpr char ATTR_NAME_EVENT_QUALIFIER[] = "ATTR_NAME_EVENT_QUALIFIER";
  static constexpr char ATTR_NAME_ATTR_NAME[] = "ATTR_NAME_ATTR_NAME";
  static constexpr char ATTR_NAME_OLD_VALUE[] = "ATTR_NAME_OLD_VALUE";
  static constexpr char ATTR_NAME_NEW_VALUE[] = "ATTR_NAME_NEW_VALUE";
  static constexpr char ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE[] = "ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE";
  static constexpr char ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE[] =
      "ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE";
  static constexpr char ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE[] =
      "ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE";

  ~EventDelta() override;

  // Either device may be null (a device that is new or gone).
  void Diff(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
            const Common::shared_ptr<Core::Device>& before, const Common::shared_ptr<Core::Device>& after);
  // One record per attribute removed, changed (by value equality) or added.
  void PublishChangedDevice(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                            const Common::shared_ptr<Core::Device>& before,
                            const Common::shared_ptr<Core::Device>& after);
  void PublishNewOrDeletedDevice(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                 const Common::shared_ptr<Core::Device>& before,
                                 const Common::shared_ptr<Core::Device>& after);
  // Builds one record and hands it to the subscriber. Without an attribute
  // name the record also holds every attribute of the device. Empty values
  // are left out.
  void PublishEvent(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                    const Common::shared_ptr<Core::Device>& device, const Common::string& qualifier,
                    const Common::string& name, const Core::AttributeValue& before,
                    const Core::AttributeValue& after);
};
