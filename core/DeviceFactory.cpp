#include "core/DeviceFactory.h"

#include "core/Device.h"
#include "core/EngineLock.h"
#include "core/EngineState.h"

namespace Core {

namespace {

DeviceFactory::RootMaker g_rootMaker = nullptr;

struct TreeRoot {
  Common::shared_ptr<Device> root;
};
const EngineState::PartKind kTreeRoot;

// The running engine's root (core/EngineState.h).
Common::shared_ptr<Device>& Root() { return EngineState::Current().Part<TreeRoot>(kTreeRoot).root; }

}  // namespace

DeviceFactory::~DeviceFactory() {}

void DeviceFactory::SetRootMaker(RootMaker maker) {
  EngineLock lock;
  g_rootMaker = maker;
}

Common::shared_ptr<Device> DeviceFactory::GetRootDevice() {
  EngineLock lock;
  Common::shared_ptr<Device>& root = Root();
  if (root.Get() == nullptr && g_rootMaker != nullptr) {
    Device* made = g_rootMaker();
    if (made != nullptr) {
      // The root owns itself through its self handle; a class without
      // one is owned by the factory directly.
      root = made->GetSelf();
      if (root.Get() == nullptr) {
        root = Common::shared_ptr<Device>(made);
      }
      // The tree the pages see: its changes move the state generation.
      root->ShowAsTree();
      // The pointer is set first, so that the refresh (and a tree dump
      // inside it) finds the root.
      Common::shared_ptr<Device> held(root);
      held->Refresh();
    }
  }
  return root;
}

}  // namespace Core
