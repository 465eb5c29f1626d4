// The records and blocks of the library interface have the exact sizes and
// offsets the engine reads them by (the header asserts them at compile time;
// this checks the values the engine's readers name).

#include <gtest/gtest.h>

#include <cstddef>

#include "tables/Selk.h"

namespace {

TEST(SelkHeaderTest, RecordFieldsSitWhereTheReadersLookForThem) {
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, locationKind), 4u);
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, slot), 8u);
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, ioChassis), 18u);
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, eisaBoardId), 20u);
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, pciDomain), 32u);
  EXPECT_EQ(offsetof(_SELK_HOST_DEVICE_INFO, pciFunction), 36u);
  EXPECT_EQ(offsetof(_SELK_FIBRE_DEVICE_INFO, portWwn), 8u);
  EXPECT_EQ(offsetof(_SELK_REMOTE_DEVICE_INFO, busType), 2u);
  EXPECT_EQ(offsetof(_SELK_CSMI_DEVICE_INFO, sasAddress), 2u);
  EXPECT_EQ(offsetof(_SELK_CSMI_DEVICE_INFO, phyIdentifier), 19u);
  EXPECT_EQ(offsetof(_SELK_DISK_EXTENT_INFO, startBytes), 8u);
  EXPECT_EQ(offsetof(_SELK_DISK_EXTENT_INFO, lengthBytes), 16u);
  EXPECT_EQ(offsetof(_SELK_CONTROLLER_INFO, flags), 8u);
  EXPECT_EQ(offsetof(SelkRomVariableBlock, data), 8u);
  EXPECT_EQ(offsetof(SelkNoticeRegistration, context), 16u);
  EXPECT_EQ(offsetof(SelkNoticeRegistration, delaySeconds), 4u);
}

TEST(SelkHeaderTest, CodesAreTheLibrarysNumbers) {
  EXPECT_EQ(SELK_ROOT_HOST_CONTROLLERS | SELK_REFRESH_BIT, 0x4002u);
  EXPECT_EQ(SELK_STATUS_NOT_SUPPORTED, 0x80000004u);
  EXPECT_EQ(SELK_STATUS_NO_MORE_OBJECTS, 3u);
  EXPECT_EQ(SELK_CONTROL_PASS_THROUGH, 0x8005u);
  EXPECT_EQ(SELK_DIRECTION_CONTROLLER_OUT, 0x52u);
  EXPECT_EQ(SELK_INFO_REMOVE_NOTICE, 0x6004u);
}

}  // namespace
