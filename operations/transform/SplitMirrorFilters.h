#pragma once

// Whether the controller of a device can split mirrors and join them again
// in the engine's current mode, and whether it can also roll a split-mirror
// backup back. The join, the split and the split-mirror backups share them.

#include "core/Filter.h"

// The first array controller at or below the device's controlling device
// decides while its split-mirror switch is read: split mirrors must be
// enabled, and while the engine is online, online split mirrors too. Before
// that read any array controller that answers the mirror-drive-pair-info
// command makes the answer available offline.
class FilterSplitMirrorSupported : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// Available when some array controller at or below the controlling device,
// tried in walk order, supports rollback and passes
// FilterSplitMirrorSupported; otherwise the reason of the last one tried.
class FilterMirrorBackupAndRollbackSupported : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
