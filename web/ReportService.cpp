/*
 * Keeps one process-wide helper factory and one slot log finder; without them, making a helper
 * gives null and finding logs gives false.
 */
#include "web/ReportService.h"

namespace ZAVOWEBCORE {

namespace {

ReportHelperFactory& Factory() {
  // Never freed, so it stays usable while other statics are destroyed at exit.
  static ReportHelperFactory* factory = new ReportHelperFactory();
  return *factory;
}

SlotLogFinder& Finder() {
  static SlotLogFinder* finder = new SlotLogFinder();
  return *finder;
}

}  // namespace

void RegisterReportHelperFactory(ReportHelperFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ReportHelper> MakeReportHelper() { return Factory() ? Factory()() : nullptr; }

void RegisterSlotLogFinder(SlotLogFinder finder) { Finder() = std::move(finder); }

bool FindSlotLogFiles(const std::string& controllerId, SlotLogPair& pair) {
  return Finder() && Finder()(controllerId, pair);
}

}  // namespace ZAVOWEBCORE
