/*
 * Answers both questions with one function, Judge, so the plain verdict and the text for the pages
 * can't disagree. The status and the transforming flag are read first, then the percentages; a
 * null text pointer lets Judge return at the first percentage that runs.
 */
#include "presenters/RunningWork.h"

#include <cstdlib>
#include <iterator>
#include <string>

namespace ZAVOWEBCORE {

namespace {

// Compares the held text in place when there is one and converts only otherwise. The view points
// into one of the two, so both must outlive the loop.
bool IsOneOf(const Core::AttributeValue* value, const std::string_view* texts, size_t count) {
  if (value == nullptr) return false;
  const Common::string* held = value->HeldText();
  const Common::string text = held != nullptr ? Common::string() : value->ToString();
  const Common::string& read = held != nullptr ? *held : text;
  const std::string_view view(read.CStr(), read.Length());
  for (size_t i = 0; i < count; ++i) {
    if (view == texts[i]) return true;
  }
  return false;
}

// The percentage's text when it reads a number from 0 to below 100.
bool Running(const Core::AttributeValue& progress, Common::string& text) {
  text = progress.ToString();
  char* end = nullptr;
  const double percent = std::strtod(text.CStr(), &end);
  // strtod takes the leading number, so "42.5" runs and "100" doesn't. Text without a number
  // leaves end at the start, and NaN fails both comparisons.
  return end != text.CStr() && percent >= 0 && percent < 100;
}

// The verdict, and the shown text when `shown` is given.
bool Judge(const Core::Device& device, Common::string* shown) {
  const Core::AttributeValue* status = device.FindValue("ATTR_NAME_STATUS");
  bool runs = IsOneOf(status, kRunningStatuses, std::size(kRunningStatuses)) ||
              device.HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
  std::string entries;
  for (const char* name : kProgressAttributes) {
    const Core::AttributeValue* progress = device.FindValue(name);
    Common::string text;
    if (progress == nullptr || !Running(*progress, text)) continue;
    runs = true;
    if (shown == nullptr) return true;
    if (!entries.empty()) entries += '&';
    entries += name;
    entries += ':';
    entries.append(text.CStr(), text.Length());
  }
  if (!runs || shown == nullptr) return runs;
  // A rebuilding status without a percentage gives "*"; one queued for erase gives an empty text,
  // though the verdict is still true.
  if (entries.empty() && IsOneOf(status, kUnderWayStatuses, std::size(kUnderWayStatuses))) entries = "*";
  *shown = Common::string(entries.c_str(), entries.size());
  return true;
}

}  // namespace

bool WorkRuns(const Core::Device& device) { return Judge(device, nullptr); }

bool WorkRunsShowing(const Core::Device& device, Common::string& shown) { return Judge(device, &shown); }

}  // namespace ZAVOWEBCORE
