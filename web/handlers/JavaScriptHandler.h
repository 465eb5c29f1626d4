#pragma once
// "device.js": the device tree as JavaScript. Selects the working device (by
// "GUI_NAME_WORKING_DEVICE_ID", then by attribute criteria from the other
// query items), re-enumerates it when the request asks, and writes it, or
// the devices of "GUI_NAME_DEVICE_IDS", through StorageJSProxy in one write
// mode, each device of them once. Runs under the engine lock; a request that
// matches nothing describes the device selected so far and writes no error.
//
// With "GUI_NAME_INCLUDE_TREE_MARK" the reply also gives the tree's change
// mark (web/TreeChanges.h) as g_treeMark. "GUI_NAME_TREE_MARK" (the mark of
// the tree a page shows) makes the request a page's look: the tree is
// brought up to date with what the controllers did by themselves, and the
// reply gives only the mark, g_treeChanged ("1" when it is not the page's,
// else "0") and, for "GUI_NAME_LOCK_STATE_OF" (a device id), who holds the
// lock of its top-level device as g_lockState (LockStateOf); no tree.

#include <cstdint>
#include <string>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "web/LanguageMapper.h"
#include "web/RequestHandler.h"

namespace ZAVOWEBCORE {

class CJavaScriptHandler : public CRequestHandler {
 public:
  // Fetches the tree root, which discovers the estate on first use.
  CJavaScriptHandler(RequestParameterList parameters, const Common::shared_ptr<LanguageMapper>& mapper,
                     const SessionKeyInfo* session = nullptr);
  ~CJavaScriptHandler() override;

 protected:
  void ParseParameters() override;
  void Execute() override;
  void WriteResponse(std::ostream& out) override;

 private:
  void Reenumerate();
  void WriteLook(std::ostream& out);
  void WriteTreeReply(std::ostream& out);

  int32_t m_depth = 5000;
  bool m_reenumerate = true;
  bool m_includeOperations = true;
  bool m_includeAttributes = true;
  bool m_ssdOnly = false;
  bool m_headersOnly = false;
  bool m_rescan = false;
  std::string m_deviceIds;
  bool m_includeMark = false;
  bool m_look = false;
  std::string m_pageMark;
  bool m_lockAsked = false;
  std::string m_lockOf;
  Common::shared_ptr<Core::Device> m_workingDevice;
  Common::shared_ptr<LanguageMapper> m_mapper;
  const SessionKeyInfo* m_session = nullptr;
};

}  // namespace ZAVOWEBCORE
