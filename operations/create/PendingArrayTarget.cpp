#include "operations/create/PendingArrayTarget.h"

#include "core/DeviceAssociation.h"
#include "core/Preview.h"
#include "operations/read/ArrayRead.h"
#include "schema/Array.h"

namespace {

constexpr char kDriveType[] = "ATTR_NAME_DRIVE_TYPE";

// Drops the array from the drive's associations, and an association it
// leaves empty.
void Unlink(Core::Device& drive, const Common::shared_ptr<Core::Device>& array) {
  Core::AssociationList::iterator it = drive.AssociationsBegin();
  while (it != drive.AssociationsEnd()) {
    const Common::shared_ptr<Core::DeviceAssociation> association = *it;
    for (Core::DeviceList::iterator member = association->DevicesBegin();
         member != association->DevicesEnd();) {
      member = member->Get() == array.Get() ? association->RemoveDevice(array) : ++member;
    }
    it = association->DevicesBegin() == association->DevicesEnd() ? drive.RemoveAssociation(association)
                                                                  : ++it;
  }
}

}  // namespace

PendingArrayTarget::PendingArrayTarget(const Common::shared_ptr<Core::Device>& controlling,
                                       const Common::shared_ptr<Core::Device>& array,
                                       const Core::DeviceList& drives)
    : m_controlling(controlling), m_array(array) {
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    const bool typed = (*it)->HasAttribute(kDriveType);
    m_drives.PushBack(Marked{*it, typed, typed ? (*it)->GetValueString(kDriveType) : Common::string()});
    Core::AttributePublisher::Publish(**it, Core::Attribute(kDriveType, "ATTR_VALUE_DRIVE_TYPE_DATA"));
  }
  Core::DevicePublisher::Publish(*controlling, array);
}

PendingArrayTarget::~PendingArrayTarget() {
  if (m_kept) return;
  for (Common::list<Marked>::iterator it = m_drives.Begin(); it != m_drives.End(); ++it) {
    Unlink(*it->drive, m_array);
    if (it->typed) {
      Core::AttributePublisher::Publish(*it->drive, Core::Attribute(kDriveType, it->type));
    } else {
      it->drive->RemoveAttribute(kDriveType);
    }
  }
  if (Schema::Array* array = dynamic_cast<Schema::Array*>(m_array.Get())) array->SetRemoved(true);
  m_controlling->RemoveDevice(m_array);
}

void PendingArrayTarget::Read() {
  if (Core::Preview::Active() == nullptr) {
    Core::Device::ReenumeratePredicate everything;
    m_array->Reenumerate(everything);
    return;
  }
  m_array->Perform(Common::shared_ptr<Core::DeviceOperation>(new Operations::ReadArrayInfo()));
}
