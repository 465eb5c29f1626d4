// The controller transport's per-trait memo of reply sizes, as the sense
// templates use it: learned once from a successful reply, never from a failed
// one, and kept apart per trait variant.

#include "commands/CommandTypes.h"
#include "platform/Clock.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/selk/support/SelkAccessFixture.h"
#include "tests/selksim/support/SelkBench.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

// Checks that a controller transport remembers, per trait key, how long a reply was, and that a
// sense command uses it. The first sense sends a probe and then a larger request; the length that
// worked is stored in the transport, and the next sense through the same transport starts with it.
// The tests see this from outside, by comparing the data lengths in the simulator's call log with
// the stored size.
class TraitTransferSizeTest : public Fixture {
 protected:
  // Room for 256 drives: the identify reply outgrows its 512-byte structure,
  // so a sense that does not know the size takes two exchanges.
  nlohmann::json Scenario() override {
    std::vector<nlohmann::json> drives;
    // The count of drives stays below the 256 set as the maximum.
    for (int i = 0; i < 200; ++i) drives.push_back(SelkBench::Drive());
    nlohmann::json controller = SelkBench::ControllerWith(drives);
    controller["maxPhysicalDrives"] = 256;
    return {{"controllers", {controller}}};
  }
  void SetUp() override {
    Fixture::SetUp();
    controller = Controllers().at(0);
    // Finding the controller may leave commands in the log, which the first SentLengths would
    // count.
    SelkSim::Control::ClearCallLog();
  }
  // The data lengths of the controller commands sent since the last call.
  std::vector<uint32_t> SentLengths() {
    std::vector<uint32_t> lengths;
    for (const auto& call : Calls(CallKind::Control)) lengths.push_back(call.dataLength);
    // Cleared after each look, so every result covers just the commands since the one before.
    SelkSim::Control::ClearCallLog();
    return lengths;
  }
  SELK_HANDLE controller = nullptr;
  Platform::VirtualClock clock_;
  // Declared after clock_, because it refers to it and must be destroyed first.
  Platform::ScopedClock useClock_{clock_};
};

TEST_F(TraitTransferSizeTest, KeysAreKeptApartAndReplaced) {
  ConcreteBMICDevice device(controller, 0, 32, 128);
  // 0 means that no size has been learned.
  EXPECT_EQ(0u, device.GetTraitTransferSize(0x0143));
  device.SetTraitTransferSize(0x0143, 8192);
  // Both keys share the low byte 0x43, so the memo has to compare the whole key to hold 8192 and
  // 1024 side by side.
  device.SetTraitTransferSize(0x0243, 1024);
  EXPECT_EQ(8192u, device.GetTraitTransferSize(0x0143));
  EXPECT_EQ(1024u, device.GetTraitTransferSize(0x0243));
  EXPECT_EQ(0u, device.GetTraitTransferSize(0x43)) << "the plain opcode is a trait of its own";
  EXPECT_EQ(0u, device.GetTransferSize(0x43)) << "the opcode memo is separate";
  device.SetTraitTransferSize(0x0143, 4096);
  EXPECT_EQ(4096u, device.GetTraitTransferSize(0x0143));
}

TEST_F(TraitTransferSizeTest, ASecondSenseOfTheTraitDoesNotProbeAgain) {
  ConcreteBMICDevice device(controller, 0, 32, 128);
  SenseControllerCommand<IdentifyControllerTrait> first(0, 0);
  ASSERT_TRUE(first.Perform(device));
  const std::vector<uint32_t> learned = SentLengths();
  ASSERT_FALSE(learned.empty());
  ASSERT_EQ(2u, learned.size()) << "a probe, then the grown block";
  const uint32_t size = device.GetTraitTransferSize(TraitKey<IdentifyControllerTrait>());
  ASSERT_NE(0u, size);
  EXPECT_EQ(learned.back(), size) << "the memo holds the size the reply asked for";

  SenseControllerCommand<IdentifyControllerTrait> second(0, 0);
  ASSERT_TRUE(second.Perform(device));
  // Exactly one command of the learned length: no probe and no second try.
  EXPECT_EQ(std::vector<uint32_t>({size}), SentLengths()) << "one exchange, already at the learned size";

  // Same controller, new transport object: the size belongs to the object, so the full pair of
  // lengths shows up again.
  ConcreteBMICDevice fresh(controller, 0, 32, 128);
  SenseControllerCommand<IdentifyControllerTrait> third(0, 0);
  ASSERT_TRUE(third.Perform(fresh));
  EXPECT_EQ(learned, SentLengths()) << "another transport learns for itself";
}

TEST_F(TraitTransferSizeTest, AFailedProbeTeachesNothing) {
  ConcreteBMICDevice device(controller, 0, 32, 128);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(5, 0x24);
  // Only the next command fails, so the retry below meets a working controller.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, fault));
  SenseControllerCommand<IdentifyControllerTrait> failed(0, 0);
  EXPECT_FALSE(failed.Perform(device));
  EXPECT_EQ(0u, device.GetTraitTransferSize(TraitKey<IdentifyControllerTrait>()));
  // Result unused on purpose: the call empties the log, so the count below covers the retry alone.
  SentLengths();

  SenseControllerCommand<IdentifyControllerTrait> retried(0, 0);
  ASSERT_TRUE(retried.Perform(device));
  const std::vector<uint32_t> lengths = SentLengths();
  ASSERT_EQ(2u, lengths.size()) << "the next sense probes again";
  // The retry starts at the plain structure size, as if the failed sense had never run.
  EXPECT_EQ(uint32_t(sizeof(IdentifyControllerTrait::Structure)), lengths.front());
  EXPECT_NE(0u, device.GetTraitTransferSize(TraitKey<IdentifyControllerTrait>()));
}

}  // namespace
}  // namespace SelkAccessTest
