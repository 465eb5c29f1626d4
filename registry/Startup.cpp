/*
 * Fills the process-wide registries and then enables operations on device types by name. Both
 * enabling routines go through InitialiseRegistries first, because the pairs they pass to
 * EnableOperation name operations that the registration lists catalogue. Each of the three
 * routines has its own flag, so start-up and offline pairs can both be enabled in one process
 * while the registries are filled once.
 */
#include "registry/Startup.h"

#include "core/Framework.h"
#include "core/OperationTables.h"
#include "diagnostics/StructureDictionary.h"
#include "discovery/StorageSystemDiscovery.h"
#include "registry/DiagnosticCatalogue.h"
#include "registry/DiscoveryCatalogue.h"
#include "registry/EnableLists.h"
#include "registry/PresentationCatalogue.h"
#include "registry/WriteCatalogue.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystemMap.h"
#include "selk/CacheOperations.h"

namespace {

// Set at the start of their routines, before the work.
bool g_registriesInitialised = false;
bool g_startupEnabled = false;
bool g_offlineEnabled = false;

// Keeps the order of the list, since the position of a pair decides where its operation lands in
// the class list.
void Enable(const EnablePair* pairs, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) EnableOperation(pairs[i].deviceType, pairs[i].operationName);
}

}  // namespace

void InitialiseRegistries(bool readOnly) {
  if (g_registriesInitialised) return;
  // Setting the flag first makes a nested call return at once, and a run that breaks off is not
  // repeated.
  g_registriesInitialised = true;
  Core::InitializeFramework(false, false);
  InitializeStructureDictionary(false);
  Schema::DezOraz::InstallAsRoot();
  // Qualified: the catalogues open namespace Schema, which has its own builder.
  Schema::SetStorageSystemMapBuilder(&::BuildExternalStorageSystemMap);
  RegisterDiscoveryOperations();
  RegisterPresentationOperations();
  RegisterCacheOperations();
  // Skipping this list also leaves out the two SEP reads that stand at the end of the write
  // catalogue.
  if (!readOnly) RegisterWriteOperations();
  RegisterDiagnosticOperations();
}

void EnableStartupOperations(bool readOnly) {
  if (g_startupEnabled) return;
  g_startupEnabled = true;
  // Returns at once if the registries are already filled. The readOnly value of that first call
  // has then decided what is catalogued, so callers should pass the same value throughout.
  InitialiseRegistries(readOnly);
  Enable(kStartupReads, kStartupReadsSize);
  if (!readOnly) Enable(kStartupWrites, kStartupWritesSize);
  Enable(kStartupDiagnostics, kStartupDiagnosticsSize);
}

void EnableOfflineOperations(bool readOnly) {
  if (g_offlineEnabled) return;
  g_offlineEnabled = true;
  // The flag only affects the cataloguing here; the offline pairs are passed on in full either
  // way.
  InitialiseRegistries(readOnly);
  Enable(kOfflinePairs, kOfflinePairsSize);
}
