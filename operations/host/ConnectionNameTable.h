#pragma once

// The connection-name table of an external storage system (read 0xD7, write
// 0xD6): one entry per host initiator pairing its identifier with the name an
// administrator chose. The identifier field holds 8 bytes (a port name or SAS
// address) when the box's controller has SAS features or is on fibre, else
// the identifier text.

#include <cstdint>
#include <utility>
#include <vector>

#include "common/Map.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationReturn.h"
#include "operations/read/OperationArguments.h"

class BMICDevice;

namespace ConnectionNames {

// Entries that fit the 2048-byte block.
constexpr size_t kMaxEntries = 63;
constexpr size_t kMaxNameLength = 16;
// The argument and attribute that carry an initiator's name, and what it may
// hold: a name's field keeps 16 bytes. An empty name clears an initiator's
// name; a new entry needs one.
constexpr char kNameArgument[] = "ATTR_NAME_CONNECTION_NAME";
constexpr OperationArguments::TextRule kNameRule{OperationArguments::TextCharacters::kPrintable, 0,
                                                 kMaxNameLength};
constexpr OperationArguments::TextRule kNewNameRule{OperationArguments::TextCharacters::kPrintable, 1,
                                                    kMaxNameLength};

// Whether the storage system keeps identifiers in byte form.
bool ByteForm(const Common::shared_ptr<Core::Device>& system);

// The 16-byte identifier field of a text: byte form takes the text's pairs of
// hexadecimal digits (at most 8 bytes; a character that is not a digit counts
// as 0), text form at most 16 characters; the rest is zero.
void PutIdentifier(uint8_t* field, const Common::string& id, bool byteForm);
// The field as text: 16 upper-case hexadecimal digits, or the text up to its
// first zero byte.
Common::string IdentifierText(const uint8_t* field, bool byteForm);

// Identifier text -> connection name, in ascending identifier order.
typedef Common::map<Common::string, Common::string> Table;
// (identifier text, connection name) in the order they are written.
typedef std::vector<std::pair<Common::string, Common::string>> Entries;

// Reads the table into names (an identifier listed twice keeps its last
// name); a failed command is reported into result and answers false.
bool Read(BMICDevice& device, bool byteForm, Table& names, Core::OperationReturn& result);
// Whether the table holds the entries: more than kMaxEntries are refused
// with "ATTR_VALUE_OPERATION_FAILURE_REASON_TOO_MANY_CONNECTION_NAMES" (the
// controller would lose the entries beyond them). A write checks this before
// its point (core/WriteRun.h).
bool Fits(const Entries& entries, Core::OperationReturn& result);
// Writes the entries in their order; entries that do not fit are refused as
// above and nothing is sent.
bool Write(BMICDevice& device, bool byteForm, const Entries& entries, Core::OperationReturn& result);

}  // namespace ConnectionNames
