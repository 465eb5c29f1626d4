/*
 * Walks two device trees in step and turns what differs between them into event records. Diff
 * deals with one pair of devices, then pairs up their children and calls itself for each pair,
 * with a null on one side where a child has no partner. Both kinds of difference, in attributes
 * and in a device's existence, end in PublishEvent, which calls the subscriber directly on the
 * calling thread.
 */
#include "core/EventDelta.h"

#include "common/Convertible.h"
#include "core/Device.h"

namespace Core {

EventPublisher::~EventPublisher() {}

CloneConsumer::~CloneConsumer() {}

}  // namespace Core

EventDelta::~EventDelta() {}

void EventDelta::Diff(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                      const Common::shared_ptr<Core::Device>& before,
                      const Common::shared_ptr<Core::Device>& after) {
  // Two devices that are not the same one give no record of their own, but their children are
  // still compared below. Two nulls give nothing at all.
  if (before.Get() != nullptr && after.Get() != nullptr) {
    if (before->IsSameDevice(*after)) {
      PublishChangedDevice(subscriber, before, after);
    }
  } else if (before.Get() != nullptr || after.Get() != nullptr) {
    PublishNewOrDeletedDevice(subscriber, before, after);
  }

  // A working list of the children of `after`, from which each matched child is struck off; what
  // is left at the end is new. With children A, B before and B, C after, A is compared with null
  // (deleted), B with B, and null with C (new).
  Core::DeviceList remaining;
  if (after.Get() != nullptr) {
    for (Core::DeviceList::iterator it = after->ChildrenBegin(); it != after->ChildrenEnd(); ++it) {
      remaining.PushBack(*it);
    }
  }
  if (before.Get() != nullptr) {
    for (Core::DeviceList::iterator child = before->ChildrenBegin(); child != before->ChildrenEnd();
         ++child) {
      Common::shared_ptr<Core::Device> match;
      for (Core::DeviceList::iterator it = remaining.Begin(); it != remaining.End(); ++it) {
        if ((*child)->IsSameDevice(**it)) {
          match = *it;
          // The pointer is copied to `match` before its list entry goes, and the loop ends at once
          // because `it` may not be used after the erase. Striking the child off also means it can
          // be matched only once.
          remaining.Erase(it);
          break;
        }
      }
      // With no match this passes null, so the child is reported as deleted, and the recursion
      // does the same for each of its descendants.
      Diff(subscriber, *child, match);
    }
  }
  for (Core::DeviceList::iterator it = remaining.Begin(); it != remaining.End(); ++it) {
    Diff(subscriber, Common::shared_ptr<Core::Device>(), *it);
  }
}

void EventDelta::PublishChangedDevice(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                      const Common::shared_ptr<Core::Device>& before,
                                      const Common::shared_ptr<Core::Device>& after) {
  // Starts with all attributes of `after` and loses each name that `before` has too. From {a=1,
  // b=2} to {b=3, c=4}: a goes out as 1 to empty, b as 2 to 3, and c, left over, as empty to 4.
  Core::AttributeMap added;
  for (Core::AttributeMap::const_iterator it = after->AttributesBegin(); it != after->AttributesEnd(); ++it) {
    added.Insert(*it);
  }
  for (Core::AttributeMap::const_iterator it = before->AttributesBegin(); it != before->AttributesEnd();
       ++it) {
    Core::AttributeMap::iterator now = added.Find(it->first);
    if (now == added.End()) {
      // Records of removed and changed attributes take the type and unique id from the old copy of
      // the device; those of added attributes take them from the new one.
      PublishEvent(subscriber, before, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first, it->second,
                   Core::AttributeValue());
      continue;
    }
    if (it->second != now->second) {
      PublishEvent(subscriber, before, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first, it->second,
                   now->second);
    }
    // Unchanged attributes are struck off as well, or the last loop would report them as added.
    added.Erase(it->first);
  }
  for (Core::AttributeMap::const_iterator it = added.Begin(); it != added.End(); ++it) {
    PublishEvent(subscriber, after, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE, it->first,
                 Core::AttributeValue(), it->second);
  }
}

void EventDelta::PublishNewOrDeletedDevice(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                           const Common::shared_ptr<Core::Device>& before,
                                           const Common::shared_ptr<Core::Device>& after) {
  if (before.Get() == nullptr && after.Get() != nullptr) {
    // The empty name is what makes PublishEvent put the device's whole attribute set in the
    // record.
    PublishEvent(subscriber, after, ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE, Common::string(),
                 Core::AttributeValue(), Core::AttributeValue());
  } else if (before.Get() != nullptr && after.Get() == nullptr) {
    PublishEvent(subscriber, before, ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE, Common::string(),
                 Core::AttributeValue(), Core::AttributeValue());
  }
}

void EventDelta::PublishEvent(const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                              const Common::shared_ptr<Core::Device>& device, const Common::string& qualifier,
                              const Common::string& name, const Core::AttributeValue& before,
                              const Core::AttributeValue& after) {
  Core::AttributeSource record;
  if (name.IsEmpty()) {
    for (Core::AttributeMap::const_iterator it = device->AttributesBegin(); it != device->AttributesEnd();
         ++it) {
      Publish(record, *it);
    }
  }
  Publish(record, Core::Attribute(ATTR_NAME_EVENT_TIME_STAMP, Common::time().ToString()));
  Publish(record, Core::Attribute(Core::Device::ATTR_NAME_TYPE,
                                  device->GetValueString(Core::Device::ATTR_NAME_TYPE)));
  Publish(record, Core::Attribute(ATTR_NAME_EVENT_QUALIFIER, qualifier));
  Publish(record, Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID,
                                  device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)));
  Publish(record, Core::Attribute(ATTR_NAME_ATTR_NAME, name));
  Publish(record, Core::Attribute(ATTR_NAME_OLD_VALUE, before));
  Publish(record, Core::Attribute(ATTR_NAME_NEW_VALUE, after));
  // The record is a local object passed by reference: a subscriber that needs it after OnEvent
  // returns has to copy what it wants.
  subscriber->OnEvent(record);
}
