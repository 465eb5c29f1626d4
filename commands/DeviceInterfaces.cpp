/*
 * Passes commands of a device without its own transport up to its parent, one level per call. Each
 * forwarding method asks ParentOf for the parent's side of the interface and calls the same method
 * there; if that side forwards too, the climb continues until a real transport answers. ParentOf
 * keeps its casts in the forwarder's link, so repeated commands cost a parent lookup and a
 * comparison.
 */
#include "commands/DeviceInterfaces.h"

#include <typeinfo>

#include "core/Device.h"

// Virtual destructors let an object be deleted through a pointer to its interface.
BMICDevice::~BMICDevice() {}
SCSIDevice::~SCSIDevice() {}
SelkDevice::~SelkDevice() {}

uint32_t BMICDevice::GetTraitTransferSize(const uint32_t&) { return 0; }
void BMICDevice::SetTraitTransferSize(const uint32_t&, const uint32_t&) {}
BMICDevice* BMICDevice::Transport() { return this; }

namespace {

// The parent of the device that carries the forwarder, held for the call, with
// its side of the interface; null side when there is none.
template <class Interface>
struct ParentSide {
  // The side is a bare pointer into this device, so the reference must last until the forwarded
  // call has returned.
  Common::shared_ptr<Core::Device> parent;
  Interface* side = nullptr;
};

// Commands of a drive pass every forwarder up to the controller, several
// calls per command: the casts are made again only for another parent.
template <class Interface, class Forwarder>
ParentSide<Interface> ParentOf(Forwarder* forwarder, ForwardLink<Interface>& link) {
  ParentSide<Interface> found;
  // A separate flag is needed because null is also a valid outcome: a forwarder that is no
  // Core::Device is cast once, not on every call.
  if (!link.selfKnown) {
    link.self = dynamic_cast<Core::Device*>(forwarder);
    link.selfKnown = true;
  }
  if (link.self == nullptr) {
    return found;
  }
  // Asked anew on each call, so a device moved under another parent is noticed at once.
  found.parent = link.self->GetParent();
  Core::Device* parent = found.parent.Get();
  if (parent == nullptr) {
    return found;
  }
  // The dynamic type too: another device may come to live at a freed address.
  const void* type = &typeid(*parent);
  if (parent != link.parent || type != link.parentType) {
    // A null result is remembered as well, so a parent without the interface is not cast again.
    link.side = dynamic_cast<Interface*>(parent);
    link.parent = parent;
    link.parentType = type;
  }
  found.side = link.side;
  return found;
}

}  // namespace

uint8_t BMICForwardDevice::GetFlag() {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetFlag() : 0;
}

uint16_t BMICForwardDevice::GetMaxLogicalDrives() {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetMaxLogicalDrives() : 0;
}

uint16_t BMICForwardDevice::GetMaxPhysicalDrives() {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetMaxPhysicalDrives() : 0;
}

bool BMICForwardDevice::Send(BmicRequest& request) {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr && parent.side->Send(request);
}

uint32_t BMICForwardDevice::GetTransferSize(const uint8_t& opcode) {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetTransferSize(opcode) : 0;
}

void BMICForwardDevice::SetTransferSize(const uint8_t& opcode, const uint32_t& size) {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  if (parent.side != nullptr) {
    parent.side->SetTransferSize(opcode, size);
  }
}

uint32_t BMICForwardDevice::GetTraitTransferSize(const uint32_t& traitKey) {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetTraitTransferSize(traitKey) : 0;
}

void BMICForwardDevice::SetTraitTransferSize(const uint32_t& traitKey, const uint32_t& size) {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  if (parent.side != nullptr) {
    parent.side->SetTraitTransferSize(traitKey, size);
  }
}

// The hold on the parent ends on return, so the pointer is usable only while something else keeps
// the transport's device alive.
BMICDevice* BMICForwardDevice::Transport() {
  ParentSide<BMICDevice> parent = ParentOf<BMICDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->Transport() : nullptr;
}

bool SCSIForwardDevice::Send(ScsiRequest& request) {
  ParentSide<SCSIDevice> parent = ParentOf<SCSIDevice>(this, m_link);
  return parent.side != nullptr && parent.side->Send(request);
}

// Without a usable parent the 0 reads as no limit; Send then returns false, so no transfer follows
// from it.
uint32_t SCSIForwardDevice::GetMaxTransferLength() {
  ParentSide<SCSIDevice> parent = ParentOf<SCSIDevice>(this, m_link);
  return parent.side != nullptr ? parent.side->GetMaxTransferLength() : 0;
}

bool SCSIForwardDevice::Rescan() {
  ParentSide<SCSIDevice> parent = ParentOf<SCSIDevice>(this, m_link);
  return parent.side != nullptr && parent.side->Rescan();
}
