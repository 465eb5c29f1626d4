#pragma once

// Attributes assumed for a while: what a write's plan says devices will
// hold, so that the engine's own rules (the operations' filters) can be
// asked what they would decide then, before anything is sent. While a set
// is in force (Scope), every query of an assumed attribute of an assumed
// device (AttributeSource::FindValue and what reads through it) answers the
// assumption: a value, or none (an attribute the device will not have). What
// a device holds is never changed, so nothing of the tree moves (its state
// generation, its attribute versions, its kept texts).
//
// Locking: under the engine lock, on the thread that performs the write; one
// set at a time (a Scope inside another is a fault and assumes nothing).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/AttributeSource.h"
#include "core/AttributeValue.h"

namespace Core {

class AssumedAttributes {
 public:
  // The device will hold `value` under `name`; an empty value: it will not
  // have the attribute.
  void Assume(const AttributeSource& device, const std::string& name, const Common::string& value);
  // The device will be gone: it answers no attribute (so no finder or
  // filter that looks devices up by their attributes meets it).
  void AssumeGone(const AttributeSource& device);
  bool IsEmpty() const { return m_devices.empty() && m_gone.empty(); }

  // The assumption of the device's attribute: `assumed` tells whether there
  // is one, and the answer is its value (null: none).
  const AttributeValue* Find(const AttributeSource* device, std::string_view name, bool& assumed) const;

  // Puts the set in force for its lifetime.
  class Scope {
   public:
    explicit Scope(const AssumedAttributes& assumed);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool m_installed = false;
  };

 private:
  std::unordered_map<const AttributeSource*, std::map<std::string, std::optional<AttributeValue>, std::less<>>>
      m_devices;
  std::unordered_set<const AttributeSource*> m_gone;
};

}  // namespace Core
