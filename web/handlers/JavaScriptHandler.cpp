/*
 * Answers a request with script text about the device tree. ParseParameters takes out the items it
 * knows and leaves the rest, which Execute uses as search criteria to narrow the working device
 * that WriteResponse then describes. The steps must run in that order, since each reads members
 * the earlier ones set. A look request skips both the search and the tree and gets only the change
 * mark and, if asked for, a lock state.
 */
#include "web/handlers/JavaScriptHandler.h"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "web/FormText.h"
#include "web/ScriptEscape.h"
#include "web/StringScripts.h"
#include "web/TreeChanges.h"
#include "web/WorkingDevice.h"
#include "web/jsproxy/DisplayOrder.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kTrue[] = "GUI_VALUE_TRUE";

// The first device at or below the start whose unique id is the text.
Common::shared_ptr<Core::Device> FindById(const Common::shared_ptr<Core::Device>& start,
                                          const std::string& id) {
  Core::DeviceFinder finder(start);
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id.c_str())));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace

// The selection starts at the tree root, so a request that names no device and matches nothing
// describes the whole tree. The session is held as a bare pointer and must stay valid until the
// reply is written; null is accepted.
CJavaScriptHandler::CJavaScriptHandler(RequestParameterList parameters,
                                       const Common::shared_ptr<LanguageMapper>& mapper,
                                       const SessionKeyInfo* session)
    : CRequestHandler(std::move(parameters)),
      m_workingDevice(GetDeviceTreeRoot()),
      m_mapper(mapper),
      m_session(session) {}

CJavaScriptHandler::~CJavaScriptHandler() = default;

void CJavaScriptHandler::ParseParameters() {
  // Reads the handler's own item; false for one that is searched for.
  const auto readOwn = [this](const RequestItem& item) {
    const std::string& name = item.name;
    const std::string& value = item.value;
    if (name == "GUI_NAME_WORKING_DEVICE_ID") {
      if (m_workingDevice.Get() != nullptr) {
        // The search starts at the device selected so far, so a second item of this name can only
        // stay there or move further down. An id that is not found leaves the selection alone.
        const Common::shared_ptr<Core::Device> found = FindById(m_workingDevice, value);
        if (found.Get() != nullptr) m_workingDevice = found;
      }
    } else if (name == kWorkingVolumeName) {
      // Read by the session arbitration: a device no longer that volume is gone.
    } else if (name == "GUI_NAME_REENUMERATE") {
      // For this and the other flags, a text other than GUI_VALUE_TRUE means false, while an
      // absent item keeps the default from the header.
      m_reenumerate = value == kTrue;
    } else if (name == "GUI_NAME_DEPTH") {
      m_depth = Common::ParseInt32(value.c_str());
    } else if (name == "GUI_NAME_INCLUDE_OPERATIONS") {
      m_includeOperations = value == kTrue;
    } else if (name == "GUI_NAME_INCLUDE_ATTRIBUTES") {
      m_includeAttributes = value == kTrue;
    } else if (name == "GUI_NAME_INCLUDE_SSD_ONLY") {
      m_ssdOnly = value == kTrue;
    } else if (name == "GUI_NAME_INCLUDE_HEADERS_ONLY") {
      m_headersOnly = value == kTrue;
    } else if (name == "GUI_NAME_RESCAN") {
      m_rescan = value == kTrue;
    } else if (name == "GUI_NAME_DEVICE_IDS") {
      m_deviceIds = value;
    } else if (name == "GUI_NAME_INCLUDE_TREE_MARK") {
      m_includeMark = value == kTrue;
    } else if (name == "GUI_NAME_TREE_MARK") {
      // The item's presence alone makes the request a look, even with an empty mark.
      m_look = true;
      m_pageMark = value;
    } else if (name == "GUI_NAME_LOCK_STATE_OF") {
      m_lockAsked = true;
      m_lockOf = value;
    } else {
      return false;
    }
    return true;
  };
  // The searched-for items kept in order, in place: a request may hold very many.
  size_t kept = 0;
  for (size_t i = 0; i < m_parameters.size(); ++i) {
    if (readOwn(m_parameters[i])) continue;
    // With items depth, A, rescan, B, A moves from 1 to 0 and B from 3 to 1; kept ends at 2 and
    // the erase drops the last two. The test avoids moving an item onto itself, which could lose
    // its text.
    if (kept != i) m_parameters[kept] = std::move(m_parameters[i]);
    ++kept;
  }
  m_parameters.erase(m_parameters.begin() + static_cast<ptrdiff_t>(kept), m_parameters.end());
}

void CJavaScriptHandler::Execute() {
  // A look's reply never reads the working device, so the search would be wasted.
  if (m_look || m_workingDevice.Get() == nullptr) return;
  Core::DeviceFinder finder(m_workingDevice);
  for (const RequestItem& item : m_parameters) {
    finder.AddAttribute(Core::Attribute(item.name.c_str(), Core::AttributeValue(item.value.c_str())));
  }
  const Common::shared_ptr<Core::Device> found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (found.Get() != nullptr) m_workingDevice = found;
}

// Callers must have checked that the working device is not null, and must call this before writing
// from it.
void CJavaScriptHandler::Reenumerate() {
  ApplicationReenumeratePredicate predicate;
  ReenumerateDevice(m_workingDevice, false, predicate);
}

void CJavaScriptHandler::WriteLook(std::ostream& out) {
  // What the controllers changed was learnt by the dispatcher, as for every
  // request on the tree.
  const std::string mark = TreeMark();
  // The mark is fetched once, so the value sent and the one compared are the same.
  out << "var g_treeMark=\"" << EscapeForScript(mark, "") << "\";var g_treeChanged=\""
      << (mark == m_pageMark ? "0" : "1") << "\";";
  if (m_lockAsked) {
    // Without a session the variable is still written, as an empty text, so the page's script
    // finds it defined.
    const std::string state = m_session != nullptr ? LockStateOf(*m_session, m_lockOf) : std::string();
    out << "var g_lockState=\"" << state << "\";";
  }
}

void CJavaScriptHandler::WriteResponse(std::ostream& out) {
  if (m_look) {
    WriteLook(out);
    return;
  }
  WriteTreeReply(out);
  // Worked out after the reply's own re-enumeration, if any.
  if (m_includeMark) out << "var g_treeMark=\"" << EscapeForScript(TreeMark(), "") << "\";";
}

void CJavaScriptHandler::WriteTreeReply(std::ostream& out) {
  if (m_workingDevice.Get() == nullptr) return;
  const Common::ScriptCharset charset = m_mapper.Get() != nullptr ? ScriptCharsetOf(MapperCharset(*m_mapper))
                                                                  : Common::ScriptCharset::kSingleByte;
  const StorageJSProxy::MapperPtr mapper(m_mapper);
  StorageJSProxy writer(out, charset);
  // The mode is settled in steps, and a later one wins: headers only together with attributes
  // switched off ends as NO_ATTRIBUTES. In FULL mode neither the rescan nor the re-enumeration
  // flag is looked at.
  StorageJSProxy::EnWriteMode mode = StorageJSProxy::FULL;
  if (m_headersOnly) {
    mode = StorageJSProxy::HEADERS_ONLY;
    if (m_reenumerate) Reenumerate();
  } else if (!m_includeOperations && !m_ssdOnly) {
    mode = StorageJSProxy::NO_OPERATIONS;
    if (m_rescan) {
      // The rescan takes its predicate from the tree root, not from the working device, and runs
      // before the working device is re-enumerated.
      TopLevelReenumeratePredicate predicate(GetDeviceTreeRoot());
      RescanDeviceTree(false, predicate);
    }
    if (m_reenumerate) Reenumerate();
  }
  if (!m_includeAttributes) mode = StorageJSProxy::NO_ATTRIBUTES;

  if (m_ssdOnly) {
    // This branch re-enumerates whatever the flag says and writes with SSD_ONLY, so the mode
    // chosen above has no effect here.
    Reenumerate();
    writer.BeginDeviceArray();
    for (const auto& device : GetDisplayChildren(m_workingDevice)) {
      if (device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER") ||
          device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) {
        writer.WriteTree(device, mapper, m_depth, StorageJSProxy::SSD_ONLY, true);
      }
    }
  } else if (!m_deviceIds.empty()) {
    // Each device once, however often the ids name it or another listed
    // device holds it: no request makes a reply larger than the estate.
    writer.BeginDeviceArray();
    writer.WriteEachDeviceOnce();
    std::unordered_set<std::string> asked;
    for (const std::string& id : SplitString(m_deviceIds, "|")) {
      // Repeats are dropped before the search: "A|B|A" runs two searches, not three. The set
      // catches only repeated ids; a listed device held by another is left to WriteEachDeviceOnce.
      if (!asked.insert(id).second) continue;
      const Common::shared_ptr<Core::Device> device = FindById(m_workingDevice, id);
      // Ids that are not at or below the working device are skipped without a word in the reply.
      if (device.Get() != nullptr) writer.WriteTree(device, mapper, m_depth, mode, true);
    }
  } else {
    // A single device is written outside an array, hence no BeginDeviceArray and false as the last
    // argument.
    writer.WriteTree(m_workingDevice, mapper, m_depth, mode, false);
  }
}

}  // namespace ZAVOWEBCORE
