// The SSD wear report as JSON (kind 6): header rows, then the devices with
// their wear-gauge, drive-status, drive-info and controller-identification
// members and their attached devices. Keys and values are escaped as JSON
// strings. Structure lists come before a device's "DeviceList" and members
// are separated only after something was written, so the document stays
// well-formed for any tree, not only for the generator's order.

#include "report/Property.h"
#include "report/ReportEscape.h"

namespace KORVCOMMON {

namespace {

// The laid-out form belongs to kReportWearJson alone. Any other kind gets an empty line end here
// and no indentation below, which yields the same JSON in compact form.
const char* JsonLineEnd(PellamReportKind kind) { return kind == kReportWearJson ? "\r\n" : ""; }

// Three blanks per level, so level 3 starts in the tenth column. Callers can call it for any kind,
// because the compact form returns at once.
void WriteJsonIndent(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  if (kind != kReportWearJson) {
    return;
  }
  for (uint32_t i = 0; i < level; ++i) {
    stream << "   ";
  }
}

// The key a device's structure is listed under, or null for a structure the
// report leaves out.
const char* JsonListKey(const Common::string& id) {
  // Pairs a structure's id with its JSON key. The comparison is exact, so an id that differs in
  // case or blanks is left out of the report.
  static const char* const kLists[][2] = {
      {"Marrow Wear Gauge", "MarrowWearGauge"},
      {"Physical Drive Status", "PhysicalDriveStatus"},
      {"Physical Drive Info", "PhysicalDriveInfo"},
      {"Identify Controller", "IdentifyController"},
  };
  for (const auto& list : kLists) {
    if (id == list[0]) {
      return list[1];
    }
  }
  // Null makes WriteJsonDevice skip the structure before it writes a separator, so no stray comma
  // is left behind.
  return nullptr;
}

// The attributes as members at level; answers whether any was written.
bool WriteJsonAttributes(Common::OutputStream& stream, const Property& node, PellamReportKind kind,
                         uint32_t level) {
  bool any = false;
  for (Property::AttributeIterator it = node.AttributesBegin(); it != node.AttributesEnd(); ++it) {
    // The comma goes before every member but the first. A node without attributes therefore writes
    // nothing, and the last member has no trailing comma.
    if (any) {
      stream << "," << JsonLineEnd(kind);
    }
    WriteJsonIndent(stream, kind, level);
    // Values are always quoted, so a numeric attribute also appears as a JSON string.
    stream << "\"" << EscapeForJson(it->first) << "\" : \"" << EscapeForJson(it->second) << "\"";
    any = true;
  }
  return any;
}

}  // namespace

// Writes the key and colon only. The caller sets the indentation before it and the line end after
// it.
void PropertyComposite::WriteJsonKey(Common::OutputStream& stream, PellamReportKind, uint32_t,
                                     Common::string key) {
  stream << "\"" << EscapeForJson(key) << "\" : ";
}

// Writes the node's attributes and ignores its children. Without attributes the braces enclose
// only a line end, which is still a valid empty object.
void PropertyComposite::WriteJsonObject(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  const char* lineEnd = JsonLineEnd(kind);
  WriteJsonIndent(stream, kind, level);
  stream << "{" << lineEnd;
  WriteJsonAttributes(stream, *this, kind, level + 1);
  stream << lineEnd;
  WriteJsonIndent(stream, kind, level);
  stream << "}";
}

void PropertyComposite::WriteJsonPropertyList(Common::OutputStream& stream, PellamReportKind kind,
                                              uint32_t level, Common::string key) {
  const char* lineEnd = JsonLineEnd(kind);
  WriteJsonIndent(stream, kind, level);
  WriteJsonKey(stream, kind, level, key);
  stream << lineEnd;
  WriteJsonIndent(stream, kind, level);
  stream << "[" << lineEnd;
  // Tracks written rows, not visited children: a skipped child must not cause a comma. With no
  // MetaProperty child the brackets stay empty, which is valid JSON.
  bool first = true;
  for (ChildIterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    if ((*it)->GetName() != "MetaProperty") {
      continue;
    }
    if (!first) {
      stream << ", " << lineEnd;
    }
    first = false;
    (*it)->WriteJsonObject(stream, kind, level + 1);
  }
  stream << lineEnd;
  WriteJsonIndent(stream, kind, level);
  stream << "]";
}

// Walks the children twice, first for the listed structures and then for attached devices, so a
// Device child standing before a structure still comes out after it.
void PropertyComposite::WriteJsonDevice(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  const char* lineEnd = JsonLineEnd(kind);
  WriteJsonIndent(stream, kind, level);
  stream << "{" << lineEnd;
  // From here any means that a member already stands in this object and the next one needs a comma
  // before it.
  bool any = WriteJsonAttributes(stream, *this, kind, level + 1);
  for (ChildIterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    if ((*it)->GetName() != "MetaStructure") {
      continue;
    }
    const char* key = JsonListKey((*it)->GetAttribute("id"));
    if (key == nullptr) {
      continue;
    }
    if (any) {
      stream << "," << lineEnd;
    }
    any = true;
    (*it)->WriteJsonPropertyList(stream, kind, level + 1, Common::string(key));
  }
  // The list is opened at the first Device child, so a device with nothing attached has no
  // "DeviceList" member at all.
  bool devices = false;
  for (ChildIterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    if ((*it)->GetName() != "Device") {
      continue;
    }
    if (!devices) {
      if (any) {
        stream << "," << lineEnd;
      }
      WriteJsonIndent(stream, kind, level + 1);
      WriteJsonKey(stream, kind, level + 1, Common::string("DeviceList"));
      stream << lineEnd;
      WriteJsonIndent(stream, kind, level + 1);
      stream << "[" << lineEnd;
    } else {
      stream << "," << lineEnd;
    }
    // Attached devices are written by recursion two levels deeper, one for the list and one for
    // its objects: a device at level 3 puts its own at level 5.
    devices = true;
    (*it)->WriteJsonDevice(stream, kind, level + 2);
  }
  // Closes the bracket only if the loop opened it.
  if (devices) {
    stream << lineEnd;
    WriteJsonIndent(stream, kind, level + 1);
    stream << "]";
  }
  stream << lineEnd;
  WriteJsonIndent(stream, kind, level);
  stream << "}";
}

// Called on the root of the tree. Unlike WriteJsonDevice, it writes both lists as soon as the root
// has any child, even if one of them stays empty.
void PropertyComposite::WriteWearGaugeJson(Common::OutputStream& stream, PellamReportKind kind,
                                           uint32_t level) {
  const char* lineEnd = JsonLineEnd(kind);
  WriteJsonIndent(stream, kind, level);
  stream << "{ " << lineEnd;
  WriteJsonIndent(stream, kind, level + 1);
  WriteJsonKey(stream, kind, level + 1, Common::string("MarrowWearGaugeReport"));
  stream << lineEnd;
  WriteJsonIndent(stream, kind, level + 1);
  stream << "{" << lineEnd;
  if (ChildrenBegin() != ChildrenEnd()) {
    // Header rows and devices each in their own list, whatever their order.
    const char* const lists[2][2] = {{"MetaPropertyList", "MetaProperty"}, {"DeviceList", "Device"}};
    // Pass 0 writes header rows as flat objects, pass 1 writes devices with their structures and
    // attached devices.
    for (size_t list = 0; list < 2; ++list) {
      WriteJsonIndent(stream, kind, level + 2);
      WriteJsonKey(stream, kind, level + 2, Common::string(lists[list][0]));
      stream << lineEnd;
      WriteJsonIndent(stream, kind, level + 2);
      stream << "[" << lineEnd;
      bool first = true;
      for (ChildIterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if ((*it)->GetName() != lists[list][1]) {
          continue;
        }
        if (!first) {
          stream << ", " << lineEnd;
        }
        first = false;
        if (list == 0) {
          (*it)->WriteJsonObject(stream, kind, level + 3);
        } else {
          (*it)->WriteJsonDevice(stream, kind, level + 3);
        }
      }
      stream << lineEnd;
      WriteJsonIndent(stream, kind, level + 2);
      // The first list can take its comma unconditionally, because the second pass always writes
      // "DeviceList" after it.
      stream << (list == 0 ? "]," : "]") << lineEnd;
    }
  }
  WriteJsonIndent(stream, kind, level + 1);
  stream << "}" << lineEnd;
  WriteJsonIndent(stream, kind, level);
  stream << "}";
}

}  // namespace KORVCOMMON
