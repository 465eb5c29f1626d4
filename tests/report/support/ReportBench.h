#pragma once
// Small report trees built in code, and their renderings as std::string.

#include <initializer_list>
#include <string>
#include <utility>

#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/String.h"
#include "report/Property.h"

namespace ReportTest {

typedef Common::shared_ptr<KORVCOMMON::Property> NodePtr;
typedef std::initializer_list<std::pair<const char*, std::string>> Attributes;

// A composite named name with the attributes set in the order given.
inline NodePtr MakeNode(const char* name, Attributes attributes = {}) {
  NodePtr node(new KORVCOMMON::PropertyComposite(Common::string(name)));
  for (const auto& attribute : attributes) {
    node->SetAttribute(Common::string(attribute.first),
                       Common::string(attribute.second.data(), attribute.second.size()));
  }
  return node;
}

// Adds child below parent and answers the child.
inline NodePtr Add(const NodePtr& parent, const NodePtr& child) {
  parent->AddChild(child);
  return child;
}

// A fresh report root of that name (the process's one root).
inline NodePtr FreshRoot(const char* name) {
  return NodePtr(KORVCOMMON::GetPellamReportRoot(Common::string(name)));
}

inline std::string Render(const NodePtr& root, KORVCOMMON::PellamReportKind kind) {
  Common::OutputStreamToBuffer stream;
  root->Write(stream, kind, 0);
  const Common::string& text = stream.GetString();
  return std::string(text.CStr(), text.Length());
}

inline std::string Std(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

}  // namespace ReportTest
