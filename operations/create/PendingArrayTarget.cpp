/*
 * Holds a link between a controlling device and an array the tree does not yet own. The
 * constructor links, and the destructor unlinks again and marks the array removed unless Keep ran
 * first, which publishes the array instead.
 */
#include "operations/create/PendingArrayTarget.h"

#include "core/DeviceSubscriber.h"
#include "operations/read/ArrayRead.h"
#include "schema/Array.h"

PendingArrayTarget::PendingArrayTarget(const Common::shared_ptr<Core::Device>& controlling,
                                       const Common::shared_ptr<Core::Device>& array,
                                       const Core::DeviceList& drives)
    : m_controlling(controlling), m_array(array), m_drives(drives) {
  // Dereferenced unchecked, so the controlling device must not be null.
  controlling->LinkBelow(array);
}

PendingArrayTarget::~PendingArrayTarget() {
  if (m_kept) return;
  m_array->Unlink();
  if (Schema::Array* array = dynamic_cast<Schema::Array*>(m_array.Get())) array->SetRemoved(true);
}

void PendingArrayTarget::Keep() {
  // A second call does nothing, so nothing is published twice.
  if (m_kept) return;
  m_kept = true;
  // The provisional link goes before the array is published below the same device.
  m_array->Unlink();
  for (Core::DeviceList::iterator it = m_drives.Begin(); it != m_drives.End(); ++it) {
    Core::AttributePublisher::Publish(**it,
                                      Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"));
  }
  Core::DevicePublisher::Publish(*m_controlling, m_array);
}

void PendingArrayTarget::Read() {
  Schema::Array* array = dynamic_cast<Schema::Array*>(m_array.Get());
  if (array == nullptr) return;
  // Visited directly: a perform would name the array by its id.
  Operations::ReadArrayInfo read;
  read.Visit(*array);
}
