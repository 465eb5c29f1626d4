/*
 * Describes controller commands as types made of constants and one static function, which a
 * command template can take as its parameter. One macro stamps out the traits and is undefined at
 * the end, so it does not leak into including files. A trait holds no state: the caller owns the
 * block and hands it to Convert, which passes it on to a ByteOrder function. Opcode and Variant
 * together form the key under which BMICDevice remembers reply sizes, so no two traits may share
 * the same pair.
 */
#pragma once

// The traits of every controller command: opcode, the variant that tells
// apart traits of one opcode (their reply sizes are remembered apart), the
// offset of the reply's 32-bit total length (0: none), the block structure
// (whose size is the first block of a sense) and its byte-order converter.

#include <cstddef>
#include <cstdint>

#include "commands/ByteOrder.h"
#include "commands/ControllerStructures.h"

// A block known only by its size.
template <size_t N>
struct ControllerBlock {
  // An array of bytes has alignment 1 and no padding, so sizeof the block is exactly N, and so is
  // the first block of a sense.
  uint8_t bytes[N];
};

// One 512-byte block of a logical drive.
struct LogicalDriveBlock {
  uint8_t bytes[512];
};

// LengthOffset 0 stands for no length field, so a field at the very start of a reply cannot be
// expressed. Convert receives no size: the caller must pass a block at least as long as the chosen
// converter touches. The expansion ends without a semicolon, which each use supplies. A structure
// argument must not contain a bare comma, since the preprocessor would take what follows as the
// next argument.
#define ZAVO_CONTROLLER_TRAIT(Name, OPCODE, VARIANT, LENGTH_OFFSET, STRUCTURE, CONVERTER)       \
  struct Name {                                                                                 \
    static constexpr uint8_t Opcode = OPCODE;                                                   \
    static constexpr uint32_t Variant = VARIANT;                                                \
    static constexpr uint32_t LengthOffset = LENGTH_OFFSET;                                     \
    typedef STRUCTURE Structure;                                                                \
    static void Convert(void* block, int direction) { ByteOrder::CONVERTER(block, direction); } \
  }

// Converters marked NoByteOrderChange for a block with integer members are
// the identity on the little-endian hosts the engine runs on; a big-endian
// port lists their members as ConvertIdentifyController does.
ZAVO_CONTROLLER_TRAIT(IdentifyLogicalDriveTrait, 0x10, 0, 0, _IDENTIFY_LOGICAL_DRIVE, NoByteOrderChange);
// The length occupies bytes 196 to 199. This row's converter names members one by one, so an
// integer member added to the structure needs an entry there too.
ZAVO_CONTROLLER_TRAIT(IdentifyControllerTrait, 0x11, 0, 196, _IDENTIFY_CONTROLLER, ConvertIdentifyController);
// The length sits in bytes 1020 to 1023, so a reply cut at 512 bytes would not contain it.
ZAVO_CONTROLLER_TRAIT(SenseLogicalDriveStatusTrait, 0x12, 0, 1020, _LOGICAL_DRIVE_STATUS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(IdentifyPhysicalDriveTrait, 0x15, 0, 0, _PHYSICAL_DRIVE_STATUS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetMaintenanceTrait, 0x16, 0, 268, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseMaintenanceTrait, 0x17, 0, 268, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(ReadLogicalDriveTrait, 0x20, 0, 0, LogicalDriveBlock, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(WriteLogicalDriveTrait, 0x30, 0, 0, LogicalDriveBlock, NoByteOrderChange);
// Four traits share opcode 0x43. With the opcode in bits 0-7 and the variant above, their keys are
// 0x043, 0x143, 0x243 and 0x343. Under a single key, a size of 8192 remembered for the second
// would be applied to the 1024-byte blocks of the others.
ZAVO_CONTROLLER_TRAIT(DunmoreLocalNVRAMTrait, 0x43, 0, 0, ControllerBlock<1024>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(MirefoldLocalNVRAMTrait, 0x43, 1, 0, ControllerBlock<8192>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(QuornLocalNVRAMTrait, 0x43, 2, 0, ControllerBlock<1024>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(TarrowLocalNVRAMTrait, 0x43, 3, 0, ControllerBlock<1024>, NoByteOrderChange);
// Opcodes 0x50, 0x51, 0x54, 0x55 and 0x5E use this structure with its length at 256. A change of
// its layout reaches all five, while their sizes stay remembered per opcode.
ZAVO_CONTROLLER_TRAIT(SenseLogicalDriveConfigurationTrait, 0x50, 0, 256, _LOGICAL_DRIVE_CONFIG,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetLogicalDriveConfigurationTrait, 0x51, 0, 256, _LOGICAL_DRIVE_CONFIG,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(BypassVolumeStateTrait, 0x52, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(ChangeLogicalDriveConfigurationTrait, 0x54, 0, 256, _LOGICAL_DRIVE_CONFIG,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseOriginalLogicalDriveConfigurationTrait, 0x55, 0, 256, _LOGICAL_DRIVE_CONFIG,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(ReorderLogicalDriveTrait, 0x56, 0, 36, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(LabelLogicalDriveTrait, 0x57, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseExpansionAbilityTrait, 0x59, 0, 44, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(MirrorDrivePairInfoTrait, 0x5D, 0, 516, _MIRROR_DRIVE_PAIR_INFO, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(JoinSplitLogicalDriveTrait, 0x5E, 0, 256, _LOGICAL_DRIVE_CONFIG, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetSurfaceAnalysisDelayTrait, 0x60, 0, 0, ControllerBlock<512>, ConvertSingleWord);
// Opcode 0x60 again, with key 0x160 and another block than variant 0. The length in bytes 1422 to
// 1425 fits in 1536 bytes but not in 1024, and as 1422 is no multiple of 4, the field is not
// aligned for a direct 32-bit access.
ZAVO_CONTROLLER_TRAIT(SetSurfaceStatusTrait, 0x60, 1, 1422, ControllerBlock<1536>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetMNPDelayTrait, 0x62, 0, 0, ControllerBlock<512>, ConvertSingleWord);
ZAVO_CONTROLLER_TRAIT(SetControllerParametersTrait, 0x63, 0, 0, _CONTROLLER_PARAMETERS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseControllerParametersTrait, 0x64, 0, 0, _CONTROLLER_PARAMETERS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseBusParametersTrait, 0x65, 0, 412, _SENSE_BUS_PARAMETERS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseSubsystemInformationTrait, 0x66, 0, 704, _SUBSYSTEM_PARAMETERS, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseExternalBoxParametersTrait, 0x67, 0, 0, _EXTERNAL_BOX_PARAMETERS,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseSurfaceStatusTrait, 0x70, 0, 1422, ControllerBlock<1536>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseMNPStatusTrait, 0x72, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetRedundantParameterTrait, 0x81, 0, 140, _REDUNDANT_CONTROLLER_PARAMETERS,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseRedundantParameterTrait, 0x82, 0, 140, _REDUNDANT_CONTROLLER_PARAMETERS,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(DisableOtherControllerTrait, 0x89, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(PassThroughSpecialInquiryTrait, 0x92, 0, 0, _PASS_THROUGH_SPECIAL_INQUIRY,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(PauseBackgroundActivityTrait, 0x98, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(ResumeBackgroundActivityTrait, 0x99, 0, 0, ControllerBlock<512>, NoByteOrderChange);
// This trait and the next have equal block sizes and no length field; only the variant separates
// their keys, 0x0A0 and 0x1A0.
ZAVO_CONTROLLER_TRAIT(ResetMNPStatisticsTrait, 0xA0, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseMNPStatisticsTrait, 0xA0, 1, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseMNPViolationsTrait, 0xA3, 0, 260, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(MNPParameterControlTrait, 0xA4, 0, 0, ControllerBlock<128>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(GetParallelSCSIPhysicalDriveErrorLogTrait, 0xA6, 0, 0, ControllerBlock<512>,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(GetSerialSCSIPhysicalDriveErrorLogTrait, 0xA6, 1, 0, ControllerBlock<1536>,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(StartControllerPerformanceMonitoringTrait, 0xA7, 0, 0, ControllerBlock<512>,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SamplePMSDataTrait, 0xA8, 0, 72, ControllerBlock<5464>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(StopControllerPerformanceMonitoringTrait, 0xA9, 0, 0, ControllerBlock<512>,
                      NoByteOrderChange);
// Without a length field the reply cannot tell its own size, so the structure's 24368 bytes are
// the only measure the trait gives.
ZAVO_CONTROLLER_TRAIT(ReadVolumeProfileDataTrait, 0xAD, 0, 0, ControllerBlock<24368>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SetControllerCacheConfigStatusTrait, 0xC0, 0, 16, _CACHE_CONFIG_STATUS,
                      NoByteOrderChange);
// Shares opcode 0xC0 with the trait above but not its layout: here offset 16 holds no length, so
// the two must not be interchanged.
ZAVO_CONTROLLER_TRAIT(SetSSDCacheLUNTrait, 0xC0, 1, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseControllerCacheConfigStatusTrait, 0xC1, 0, 16, _CACHE_CONFIG_STATUS,
                      NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseSSDCacheLUNTrait, 0xC1, 1, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(FlushDisableCacheTrait, 0xC2, 0, 0, ControllerBlock<512>, ConvertSingleWord);
ZAVO_CONTROLLER_TRAIT(LockManagementTrait, 0xD4, 0, 0, ControllerBlock<4>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(WriteServerNameTrait, 0xD6, 0, 0, ControllerBlock<512>, ConvertSingleWord);
ZAVO_CONTROLLER_TRAIT(ReadServerNameTrait, 0xD7, 0, 0, _SERVER_NAMES, ConvertSingleWord);
ZAVO_CONTROLLER_TRAIT(AcceptMediaExchangeTrait, 0xE0, 0, 0, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(EraseDriveTrait, 0xE4, 0, 12, ControllerBlock<512>, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(SenseDriveEraseProgressTrait, 0xE5, 0, 12, _ERASE_STATE, NoByteOrderChange);
ZAVO_CONTROLLER_TRAIT(FailPhysicalDriveTrait, 0xF1, 0, 0, ControllerBlock<512>, ConvertSingleWord);
ZAVO_CONTROLLER_TRAIT(SetMNPStatisticsTrait, 0xF3, 0, 0, ControllerBlock<512>, NoByteOrderChange);

#undef ZAVO_CONTROLLER_TRAIT
