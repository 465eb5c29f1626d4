#pragma once
// Replies the dispatcher writes itself besides "strings.js": whether the
// selected controllers have serial-output logs, the logs as a script, and
// the two translation archives.

#include <ostream>
#include <string>

namespace ZAVOWEBCORE {

// True when a slot log of one of the comma-separated controllers opens.
bool HasSlotLogs(const std::string& selectedControllers);
// "var d1=new CSOBLogs();" and one d1.AL("<id>","<lines>"); per controller
// with a log; lines are HTML-escaped, each followed by "<br/>", the whole
// through the script escaper for the reply's charset.
std::string BuildSlotLogsScript(const std::string& selectedControllers, const std::string& charset);

// The updates or translations archive when the file path asks for one
// ("ZAVO_Updates_<ll>.zip", "ZAVO_Translations_<ll>.zip" at its end):
// writes the archive's bytes, its entries dated with the local time, and
// answers true; false, writing nothing, when the path does not qualify.
bool WriteLanguageArchive(std::ostream& out, const std::string& filePath);

}  // namespace ZAVOWEBCORE
