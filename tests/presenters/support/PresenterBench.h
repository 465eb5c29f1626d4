#pragma once

// Helpers of the presenter tests: the English string mapper over the
// catalogue, and devices built by hand under a test root.

#include <string>
#include <utility>
#include <vector>

#include "common/SharedPtr.h"
#include "common/StringMapper.h"
#include "core/Device.h"
#include "presenters/DevicePresenter.h"
#include "tests/support/Strings.h"

namespace PresenterTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;
typedef std::vector<std::pair<const char*, std::string>> Attributes;

// The English catalogue (tables 1, 2 and 4); a key without a row maps to
// itself.
MapperPtr English();
// The catalogue of a language ("de"), its missing rows in English.
MapperPtr Catalogue(const std::string& code);
// The English text of a key, for expectations.
std::string Text(const char* key);

// A test root kept for the rest of the program.
DevicePtr Root();
// A composite device of the type under the parent (the root when null),
// with the attributes. Its unique id is the parent's id, "," and the key.
DevicePtr Add(const DevicePtr& parent, const std::string& key, const char* type, Attributes attributes = {});
void Set(const DevicePtr& device, const char* name, const std::string& value);
void SetPrivate(const DevicePtr& device, const char* name, const std::string& value);
// Links member into owner's association of that name.
void Associate(const DevicePtr& owner, const char* association, const DevicePtr& member);
std::string Id(const DevicePtr& device);

// The presenter's value under the key (inserting it, as GetProperty does).
std::string Property(ZAVOWEBCORE::CDevicePresenter& presenter, const char* key);
// The keys of the presenter's map, in order.
std::string Keys(const ZAVOWEBCORE::CDevicePresenter& presenter);
// One status entry as the message list writes it.
std::string Entry(const char* type, int code, const char* messageId, const std::string& uniqueId);

// A key not used before in this process, from the stem.
std::string Key(const char* stem);

}  // namespace PresenterTest
