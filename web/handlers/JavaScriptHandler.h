#pragma once
// "device.js": the device tree as JavaScript. Selects the working device (by
// "GUI_NAME_WORKING_DEVICE_ID", then by attribute criteria from the other
// query items), re-enumerates it when the request asks, and writes it, or
// the devices of "GUI_NAME_DEVICE_IDS", through StorageJSProxy in one write
// mode, each device of them once. Runs under the engine lock; a request that
// matches nothing describes the device selected so far and writes no error.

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
  CJavaScriptHandler(RequestParameterList parameters, const Common::shared_ptr<LanguageMapper>& mapper);
  ~CJavaScriptHandler() override;

 protected:
  void ParseParameters() override;
  void Execute() override;
  void WriteResponse(std::ostream& out) override;

 private:
  void Reenumerate();

  int32_t m_depth = 5000;
  bool m_reenumerate = true;
  bool m_includeOperations = true;
  bool m_includeAttributes = true;
  bool m_ssdOnly = false;
  bool m_headersOnly = false;
  bool m_rescan = false;
  std::string m_deviceIds;
  Common::shared_ptr<Core::Device> m_workingDevice;
  Common::shared_ptr<LanguageMapper> m_mapper;
};

}  // namespace ZAVOWEBCORE
