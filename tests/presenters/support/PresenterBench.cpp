/*
 * Gives presenter tests a string mapper over the language tables and hand-built device trees to
 * run presenters on. Expected texts come from the same mapper that tests can give a presenter.
 * Devices hang under one shared root that outlives each test, so a test takes fresh keys from the
 * process-wide counter to keep its devices apart from earlier ones.
 */
#include "tests/presenters/support/PresenterBench.h"

#include "common/Any.h"
#include "core/DeviceAssociation.h"
#include "core/PrivateAttributeSource.h"
#include "strings/LanguageRegistry.h"
#include "tests/core/support/TestTree.h"

namespace PresenterTest {

namespace {

// A language's rows over the English ones, as the language maps load them.
class CatalogueMapper : public KORVCOMMON::StringMapper {
 public:
  explicit CatalogueMapper(const LanguageTables& language) : m_language(language) {}
  // The first row found wins: the language's own tables in the order of kOrdinaryMapTables, then
  // the English ones. A row with an empty text still counts as found, so it hides the English row.
  Common::string MapString(const Common::string& key) override {
    for (const LanguageTables* language : {&m_language, &LanguageRegistry[0]}) {
      for (int number : kOrdinaryMapTables) {
        const StringEntry* row = FindStringEntry(LanguageTable(*language, number), key.CStr());
        if (row != nullptr) return Common::string(row->text);
      }
    }
    return key;
  }

 private:
  // Held by reference, so the tables must outlive the mapper; entries of LanguageRegistry do.
  const LanguageTables& m_language;
};

}  // namespace

MapperPtr English() { return MapperPtr(new CatalogueMapper(LanguageRegistry[0])); }

MapperPtr Catalogue(const std::string& code) {
  // Iterates by reference because the mapper keeps a reference to the entry; a loop copy would
  // dangle once this returns.
  for (const LanguageTables& language : LanguageRegistry) {
    if (code == language.code) return MapperPtr(new CatalogueMapper(language));
  }
  // An unknown code gives English rather than a failure.
  return English();
}

std::string Text(const char* key) { return English()->MapString(key).CStr(); }

DevicePtr Root() {
  static DevicePtr root = TestTree::Root::Make();
  return root;
}

DevicePtr Add(const DevicePtr& parent, const std::string& key, const char* type, Attributes attributes) {
  DevicePtr device(new TestTree::Node(key, type));
  const DevicePtr& owner = parent.Get() != nullptr ? parent : Root();
  owner->AddDevice(device);
  for (const auto& [name, value] : attributes) Set(device, name, value);
  return device;
}

void Set(const DevicePtr& device, const char* name, const std::string& value) {
  device->SetAttribute(Core::Attribute(name, value.c_str()));
}

void SetPrivate(const DevicePtr& device, const char* name, const std::string& value) {
  device->SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(value.c_str()))));
}

void Associate(const DevicePtr& owner, const char* association, const DevicePtr& member) {
  // A second member joins the existing association instead of creating another of the same name.
  if (owner->HasAssociation(association)) {
    owner->GetAssociation(association)->AddDevice(member);
    return;
  }
  // An association is kept only with a member.
  Common::shared_ptr<Core::DeviceAssociation> made(new Core::DeviceAssociation(association));
  made->AddDevice(member);
  owner->AddAssociation(made);
}

std::string Id(const DevicePtr& device) { return device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr(); }

std::string Property(ZAVOWEBCORE::CDevicePresenter& presenter, const char* key) {
  return presenter.GetProperty(key).CStr();
}

// Joined by single spaces, "A B" for two keys; an empty map gives "".
std::string Keys(const ZAVOWEBCORE::CDevicePresenter& presenter) {
  std::string keys;
  for (const auto& [key, value] : presenter.Properties()) {
    if (!keys.empty()) keys += " ";
    keys += key.CStr();
  }
  return keys;
}

// For example, ("T", 2, "M", "R,k") gives "T&2&M&R,k".
std::string Entry(const char* type, int code, const char* messageId, const std::string& uniqueId) {
  return std::string(type) + "&" + std::to_string(code) + "&" + messageId + "&" + uniqueId;
}

std::string Key(const char* stem) {
  // One counter serves all stems: Key("a") and then Key("b") give "a0" and "b1" in a fresh
  // process.
  static int serial = 0;
  return std::string(stem) + std::to_string(serial++);
}

}  // namespace PresenterTest
