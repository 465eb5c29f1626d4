#include "core/DeviceComposite.h"

namespace Core
{

DeviceComposite::DeviceComposite() {}

DeviceComposite::DeviceComposite(const DeviceComposite& other) : Device(other) {}

DeviceComposite::~DeviceComposite()
{
    // Children that others still hold must not keep a link to this composite.
    for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it)
    {
        DetachTree(**it);
    }
}

DeviceList::iterator DeviceComposite::ChildrenBegin()
{
    return m_children.Begin();
}

DeviceList::iterator DeviceComposite::ChildrenEnd()
{
    return m_children.End();
}

bool DeviceComposite::AddChild(Common::shared_ptr<Device> device)
{
    m_children.PushBack(device);
    return true;
}

DeviceList::iterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> device)
{
    for (DeviceList::iterator it = m_children.Begin(); it != m_children.End(); ++it)
    {
        if (it->Get() == device.Get())
        {
            return m_children.Erase(it);
        }
    }
    return m_children.End();
}

} // namespace Core
