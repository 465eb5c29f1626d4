#ifndef ZAVO_SELK_SELK_H
#define ZAVO_SELK_SELK_H
/*
 * The Selk device-information library as the engine sees it: the calls, the
 * object kinds, the information records and the control blocks. The library
 * shows the hardware as objects behind opaque handles.
 *
 * Contract common to every call:
 * - Every call but SelkGetVersion returns a 32-bit status, SELK_STATUS_SUCCESS
 *   (0) on success. Statuses are listed below; 0x80000004 means only "kind
 *   (or information class, option) not supported".
 * - Handles of enumerated objects stay valid and keep their value for the
 *   life of the process while the object exists, whatever enumerations follow;
 *   two live handles always differ in their low 32 bits. Handles of opened
 *   roots are valid until SelkCloseObject. Child handles are never closed.
 * - A null or unknown handle, a null argument, or a length that does not
 *   match the record or block fails the call with a status; the library never
 *   writes past a length the caller gave.
 * - Multi-byte fields of records and of controller payloads are little-endian;
 *   SCSI CDB and SCSI data fields are big-endian, as the SCSI standards say.
 * - All calls are thread-safe. Change-notice callbacks run on a thread of the
 *   library, never inside a call of the caller.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* SELK_HANDLE;

/* ---- Statuses ---------------------------------------------------------- */
#define SELK_STATUS_SUCCESS 0x00000000u
/* SelkEnumObject: no child at this index or past it. */
#define SELK_STATUS_NO_MORE_OBJECTS 0x00000003u
#define SELK_STATUS_FAILURE 0x80000001u
#define SELK_STATUS_INVALID_HANDLE 0x80000002u
#define SELK_STATUS_INVALID_PARAMETER 0x80000003u
/* The object kind, information class, control code or option is not
   supported by this library or by this object. */
#define SELK_STATUS_NOT_SUPPORTED 0x80000004u
/* A length does not match the record or block, or a buffer is too short. */
#define SELK_STATUS_BAD_LENGTH 0x80000006u
/* SelkInitStatus: the library has no estate to show (nothing loaded). */
#define SELK_STATUS_NOT_READY 0x80000007u
/* The device does not answer (a locked-up controller, a pulled drive). */
#define SELK_STATUS_DEVICE_NOT_RESPONDING 0x80000009u
/* A system-ROM variable of that name does not exist. */
#define SELK_STATUS_NOT_FOUND 0x8000000Au

/* ---- Object kinds ------------------------------------------------------ */
/* Roots, opened with SelkOpenObject and a null parent. Kinds 1 to 3 may carry
   the refresh bit, which makes the library refresh its view of the tree. */
#define SELK_REFRESH_BIT 0x4000u
#define SELK_ROOT_FIBRE_DEVICES 0x0001u     /* fibre channel adapters */
#define SELK_ROOT_HOST_CONTROLLERS 0x0002u  /* array controllers */
#define SELK_ROOT_HOST_BUS_ADAPTERS 0x0003u /* the maker's host bus adapters */
#define SELK_ROOT_OTHER_CONTROLLERS 0x0005u /* controllers of other makers */

/* Children, listed with SelkEnumObject under the parent named. */
#define SELK_KIND_HOST_DEVICE 0x8000u          /* under roots 1, 2, 3 */
#define SELK_KIND_LOGICAL_DRIVE 0x8003u        /* under a controller: local and remote */
#define SELK_KIND_PHYSICAL_DRIVE 0x8005u       /* under a controller */
#define SELK_KIND_TAPE_DRIVE 0x8007u           /* under a controller */
#define SELK_KIND_DISK_EXTENT 0x8008u          /* under a logical drive */
#define SELK_KIND_LOCAL_LOGICAL_DRIVE 0x8009u  /* under a controller */
#define SELK_KIND_REMOTE_LOGICAL_DRIVE 0x800Au /* under a controller */
#define SELK_KIND_FAILED_CONTROLLER 0x800Bu    /* under root 2 */
#define SELK_KIND_OTHER_CONTROLLER 0x800Cu     /* under root 5 */
#define SELK_KIND_OTHER_DRIVE 0x800Du          /* under an other-maker controller */
#define SELK_KIND_CSMI_DEVICE 0x800Eu          /* under a host bus adapter */
#define SELK_KIND_REMOTE_DEVICE 0xC001u        /* under a host device: external controllers */

/* ---- Information classes ------------------------------------------------ */
#define SELK_INFO_HOST_DEVICE 1u       /* _SELK_HOST_DEVICE_INFO */
#define SELK_INFO_FIBRE_DEVICE 2u      /* _SELK_FIBRE_DEVICE_INFO */
#define SELK_INFO_REMOTE_DEVICE 6u     /* _SELK_REMOTE_DEVICE_INFO */
#define SELK_INFO_LOGICAL_DRIVE 7u     /* _SELK_LOGICAL_DRIVE_INFO */
#define SELK_INFO_CONTROLLER 8u        /* _SELK_CONTROLLER_INFO */
#define SELK_INFO_DISK_EXTENT 9u       /* _SELK_DISK_EXTENT_INFO */
#define SELK_INFO_NUMBER 11u           /* one uint32_t: the object's number */
#define SELK_INFO_OTHER_DRIVE 15u      /* _SELK_OTHER_DRIVE_INFO */
#define SELK_INFO_OTHER_CONTROLLER 16u /* _SELK_OTHER_CONTROLLER_INFO */
#define SELK_INFO_CSMI_DEVICE 17u      /* _SELK_CSMI_DEVICE_INFO */
#define SELK_INFO_LIBRARY_NOTICE 18u   /* null handle; _SELK_LIBRARY_NOTICE */

/* Written with SelkSetObjectInfo. */
#define SELK_INFO_BUS_RESCAN 0x6001u      /* controller handle; 10 zero bytes */
#define SELK_INFO_RELEASE_VOLUME 0x6002u  /* logical drive handle; 2 zero bytes */
#define SELK_INFO_REGISTER_NOTICE 0x6003u /* null handle; SelkNoticeRegistration */
#define SELK_INFO_REMOVE_NOTICE 0x6004u   /* null handle; SelkNoticeRemoval */

/* ---- Control codes and directions -------------------------------------- */
#define SELK_CONTROL_BMIC 0x8001u         /* controller handle; SelkBmicBlock */
#define SELK_CONTROL_SCSI 0x8002u         /* controller or device handle; SelkScsiBlock */
#define SELK_CONTROL_ROM_VARIABLE 0x8003u /* null handle; SelkRomVariableBlock */
#define SELK_CONTROL_PASS_THROUGH 0x8005u /* controller handle; SelkPassThroughBlock */

#define SELK_DIRECTION_IN 1u
#define SELK_DIRECTION_OUT 2u
#define SELK_DIRECTION_NONE 3u
#define SELK_DIRECTION_CONTROLLER_IN 0x51u  /* 0x8002 only: to the controller itself */
#define SELK_DIRECTION_CONTROLLER_OUT 0x52u /* 0x8002 only: to the controller itself */

/* Command status written back into a control block. A command that reached
   its target and failed there reports SELK_COMMAND_STATUS_CHECK_CONDITION with
   the SCSI status (2, CHECK CONDITION) and fixed-format sense data. */
#define SELK_COMMAND_STATUS_GOOD 0u
#define SELK_COMMAND_STATUS_CHECK_CONDITION 1u

/* ---- Options --------------------------------------------------------- */
#define SELK_OPTION_BUS_RESCAN 1u /* uint32_t 0 or 1: bus rescans allowed */

/* ---- Records (information classes) ------------------------------------- */
#pragma pack(push, 1)

/* Class 1, 624 bytes: controllers, failed controllers, adapters. */
typedef struct _SELK_HOST_DEVICE_INFO {
  uint32_t busType;      /* 0 ISA, 1 EISA, 2 PCI, 3 SCSI, 4 fibre */
  uint32_t locationKind; /* 0 the six location numbers, 1 slot only */
  uint16_t slot;         /* 255 = no slot number */
  uint16_t cabinet;
  uint16_t cell;
  uint16_t ioCabinet;
  uint16_t ioBay;
  uint16_t ioChassis;
  uint32_t eisaBoardId;
  uint32_t reserved1;
  uint32_t pciSubsystemId; /* subsystem vendor id << 16 | subsystem device id */
  uint16_t pciDomain;      /* 0xFFFF = none */
  uint8_t pciBus;          /* 0xFF = none */
  uint8_t pciDevice;       /* 0xFF = none */
  uint8_t pciFunction;     /* 0xFF = none */
  uint8_t reserved2[3];
  char serialNumber[64];
  char firmwareVersion[256];
  char optionRomVersion[256];
  uint16_t bladeSlot;  /* 255 = none */
  uint16_t lockupCode; /* 0 = none */
  uint8_t reserved3[4];
} _SELK_HOST_DEVICE_INFO;

/* Class 2, 24 bytes: fibre channel adapters. */
typedef struct _SELK_FIBRE_DEVICE_INFO {
  uint8_t nodeWwn[8];
  uint8_t portWwn[8];
  uint8_t reserved[8];
} _SELK_FIBRE_DEVICE_INFO;

/* Class 6, 76 bytes: remote devices (controllers of external storage). */
typedef struct _SELK_REMOTE_DEVICE_INFO {
  uint16_t deviceType; /* SCSI peripheral type; 12 = array controller */
  uint8_t busType;     /* 0 ISA, 1 EISA, 2 PCI, 3 SCSI, 4 fibre */
  char vendorId[8];    /* inquiry vendor id, blank-padded */
  char productId[16];  /* inquiry product id, blank-padded */
  char productRevision[4];
  uint8_t reserved1;
  uint8_t port;   /* port on the host adapter (SCSI bus) */
  uint8_t target; /* target id on that port */
  uint8_t lun;
  uint8_t reserved2;
  uint8_t portWwn[8]; /* the remote controller's port name */
  uint8_t reserved3[32];
} _SELK_REMOTE_DEVICE_INFO;

/* Class 7, 328 bytes: logical drives as host volumes. */
typedef struct _SELK_LOGICAL_DRIVE_INFO {
  char accessName[24];  /* the host's name of the volume, NUL-terminated */
  uint16_t flags;       /* SELK_VOLUME_IN_USE */
  uint8_t uniqueId[16]; /* the volume's identifier (VPD page 0x83) */
  char enclosureProductId[16];
  uint8_t enclosureWwid[8];
  uint8_t remote; /* nonzero: a volume of external storage */
  uint8_t reserved[256];
  uint8_t diskId;
  uint8_t busId;
  uint8_t targetId;
  uint8_t lunId;
  uint8_t reserved2;
} _SELK_LOGICAL_DRIVE_INFO;
#define SELK_VOLUME_IN_USE 0x0001u

/* Class 8, 12 bytes: what a controller handle takes. */
typedef struct _SELK_CONTROLLER_INFO {
  uint32_t version; /* 1 */
  uint32_t reserved;
  uint32_t flags; /* SELK_CONTROLLER_* */
} _SELK_CONTROLLER_INFO;
#define SELK_CONTROLLER_TAKES_BMIC 0x00000001u
#define SELK_CONTROLLER_TAKES_DIRECT_SCSI 0x00000002u /* directions 0x51 and 0x52 */

/* Class 9, 544 bytes: a host disk extent (partition) of a logical drive. */
typedef struct _SELK_DISK_EXTENT_INFO {
  uint32_t extentNumber;
  uint32_t reserved;
  uint64_t startBytes;
  uint64_t lengthBytes;
  uint32_t mountPointValid; /* caller sets 1; stays 1 when mountPoint is valid */
  char mountPoint[516];
} _SELK_DISK_EXTENT_INFO;

/* Class 15, 629 bytes: a drive behind an other-maker controller. */
typedef struct _SELK_OTHER_DRIVE_INFO {
  uint8_t bus;
  uint8_t target;
  uint8_t lun;
  uint8_t reserved1[3];
  uint8_t interfaceKind; /* 1 SAS, 2 SATA, 3 SATA behind a SAS expander */
  char model[40];
  char serialNumber[40];
  char firmwareRevision[8];
  uint8_t reserved2[534];
} _SELK_OTHER_DRIVE_INFO;

/* Class 16, 332 bytes: an other-maker controller. */
typedef struct _SELK_OTHER_CONTROLLER_INFO {
  uint8_t pciBus;
  uint8_t pciDevice;
  uint8_t pciFunction;
  uint8_t reserved1[2];
  char description[80];
  char deviceName[80];
  uint8_t reserved2[160];
  uint8_t valid; /* 0: the record is to be ignored */
  uint8_t reserved3[2];
  uint32_t pciSubsystemId; /* 0 = none */
} _SELK_OTHER_CONTROLLER_INFO;

/* Class 17, 20 bytes: a SAS device behind a host bus adapter. */
typedef struct _SELK_CSMI_DEVICE_INFO {
  uint8_t deviceType; /* 0x10 end device, 0x0D enclosure processor, 0x20 expander */
  uint8_t port;
  uint8_t sasAddress[8];
  uint8_t groupByte; /* groups the devices behind one attachment */
  uint8_t attachedSasAddress[8];
  uint8_t phyIdentifier;
} _SELK_CSMI_DEVICE_INFO;

/* Class 18, 1024 bytes, read with a null handle: what the library has to tell
   about its own start. Kind 0: nothing (the text is empty); 1: the state it
   keeps could not be used and was set aside; the text (ASCII, NUL-terminated)
   says why and where the copy was kept. A library without notices answers
   SELK_STATUS_NOT_SUPPORTED. */
#define SELK_LIBRARY_NOTICE_NONE 0u
#define SELK_LIBRARY_NOTICE_STATE_SET_ASIDE 1u
typedef struct _SELK_LIBRARY_NOTICE {
  uint32_t kind;
  char text[1020];
} _SELK_LIBRARY_NOTICE;

/* ---- Blocks of SelkSetObjectInfo ---------------------------------------- */
/* The change-notice callback: kind of the notice, the handle of the object
   that changed (may be null), a reserved null pointer, and the context given
   at registration. Called on a library thread; returns 0. */
typedef uint32_t (*SELK_NOTICE_CALLBACK)(uint32_t kind, void* object, void* reserved, void* context);

/* 0x6003, 24 bytes. Kind 1: logical configuration changes; kind 2: devices
   that arrive, leave or change state. A registration is keyed by (kind,
   context); registering it again replaces it. The callback is called once
   per registration when delaySeconds (on the library's clock) have passed
   since the first change that it has not yet been told about. */
typedef struct SelkNoticeRegistration {
  uint32_t kind;
  uint32_t delaySeconds;
  SELK_NOTICE_CALLBACK callback;
  void* context;
} SelkNoticeRegistration;

/* 0x6004, 16 bytes: removes the registration (kind, context). */
typedef struct SelkNoticeRemoval {
  uint32_t kind;
  uint32_t reserved;
  void* context;
} SelkNoticeRemoval;

/* ---- Control blocks ------------------------------------------------------ */
/* 0x8001, 56 bytes. "out" fields are written by the library. */
typedef struct SelkBmicBlock {
  uint8_t opcode;
  uint8_t reserved1[3];
  uint32_t blockNumber;
  uint16_t address; /* drive or logical-drive number */
  uint8_t reserved2[6];
  void* data;
  uint32_t dataLength;
  uint32_t timeout;
  void* sense;
  uint32_t senseLength; /* in: buffer size; out: bytes written */
  uint8_t scsiStatus;   /* out */
  uint8_t reserved3;
  uint16_t commandStatus; /* out */
  uint32_t extraParameter;
  uint32_t reserved4;
} SelkBmicBlock;

/* 0x8002, 56 bytes. */
typedef struct SelkScsiBlock {
  const uint8_t* cdb;
  uint8_t cdbLength;
  uint8_t reserved1[7];
  void* data;
  uint32_t dataLength;
  uint32_t reserved2;
  uint32_t timeout;
  uint8_t scsiStatus; /* out */
  uint8_t reserved3[3];
  void* sense;
  uint32_t senseLength;   /* in: buffer size; out: bytes written */
  uint16_t commandStatus; /* out */
  uint16_t reserved4;
} SelkScsiBlock;

/* 0x8005, 64 bytes: a device behind the controller, by its 8-byte LUN address. */
typedef struct SelkPassThroughBlock {
  uint8_t lunAddress[8];
  const uint8_t* cdb;
  uint8_t cdbLength;
  uint8_t reserved1[7];
  void* data;
  uint32_t dataLength;
  uint32_t reserved2;
  uint32_t timeout;
  uint8_t scsiStatus; /* out */
  uint8_t reserved3[3];
  void* sense;
  uint32_t senseLength;   /* in: buffer size; out: bytes written */
  uint16_t commandStatus; /* out */
  uint16_t reserved4;
} SelkPassThroughBlock;

/* 0x8003, 24 bytes. Direction 1 reads the variable into data (a longer buffer
   is zero-filled past the variable's bytes), direction 2 writes dataLength
   bytes as the variable's new value. */
typedef struct SelkRomVariableBlock {
  const char* name;
  void* data;
  uint32_t dataLength;
  uint32_t reserved;
} SelkRomVariableBlock;

#pragma pack(pop)

/* ---- Calls ------------------------------------------------------------- */
/* 0 when the library is ready; any other value: callers skip their walk. */
uint32_t SelkInitStatus(void);

/* Opens a root (parent null; SELK_ROOT_* with or without the refresh bit).
   reserved must be 0 and reserved2 null. */
uint32_t SelkOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                        void* reserved2);

/* The child of the given kind at index (0 up) under parent. 0 gives a child,
   SELK_STATUS_NO_MORE_OBJECTS ends the walk, SELK_STATUS_NOT_SUPPORTED: the
   parent never has children of that kind. */
uint32_t SelkEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                        void* reserved1, void* reserved2);

/* Closes a root handle; closing a child handle is accepted and does nothing. */
uint32_t SelkCloseObject(SELK_HANDLE handle);

/* Reads a record into buffer; *length must equal the record's size and is
   set to the bytes written. */
uint32_t SelkGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                           uint32_t* length);

/* Writes one of the SELK_INFO_* blocks accepted by SelkSetObjectInfo. */
uint32_t SelkSetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                           uint32_t* length);

/* Carries one request. *length is the block's size (56, 64 or 24). A nonzero
   result is the low-level status (the request did not reach its target); on
   0 the block's status fields tell how the target completed it. */
uint32_t SelkControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                           uint32_t* length, void* reserved1, uint32_t reserved2);

/* Option get (set 0) or set (set 1). */
uint32_t SelkOption(uint32_t option, uint32_t* value, uint32_t set);

/* Copies the version text (NUL-terminated, cut to size) into buffer; returns
   nonzero on success, 0 when buffer is null or size is 0. */
uint32_t SelkGetVersion(char* buffer, uint32_t size);

/* SELK_STATUS_NOT_SUPPORTED when the system has no system-ROM variables. */
uint32_t SelkSupportsEVs(void);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(_SELK_HOST_DEVICE_INFO) == 624, "class 1 record");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, pciSubsystemId) == 28, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, pciBus) == 34, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, serialNumber) == 40, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, firmwareVersion) == 104, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, optionRomVersion) == 360, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, bladeSlot) == 616, "class 1 layout");
static_assert(offsetof(_SELK_HOST_DEVICE_INFO, lockupCode) == 618, "class 1 layout");
static_assert(sizeof(_SELK_FIBRE_DEVICE_INFO) == 24, "class 2 record");
static_assert(sizeof(_SELK_REMOTE_DEVICE_INFO) == 76, "class 6 record");
static_assert(offsetof(_SELK_REMOTE_DEVICE_INFO, productId) == 11, "class 6 layout");
static_assert(offsetof(_SELK_REMOTE_DEVICE_INFO, port) == 32, "class 6 layout");
static_assert(sizeof(_SELK_LOGICAL_DRIVE_INFO) == 328, "class 7 record");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, flags) == 24, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, uniqueId) == 26, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, enclosureProductId) == 42, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, enclosureWwid) == 58, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, remote) == 66, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, diskId) == 323, "class 7 layout");
static_assert(offsetof(_SELK_LOGICAL_DRIVE_INFO, lunId) == 326, "class 7 layout");
static_assert(sizeof(_SELK_CONTROLLER_INFO) == 12, "class 8 record");
static_assert(sizeof(_SELK_DISK_EXTENT_INFO) == 544, "class 9 record");
static_assert(offsetof(_SELK_DISK_EXTENT_INFO, mountPointValid) == 24, "class 9 layout");
static_assert(offsetof(_SELK_DISK_EXTENT_INFO, mountPoint) == 28, "class 9 layout");
static_assert(sizeof(_SELK_OTHER_DRIVE_INFO) == 629, "class 15 record");
static_assert(offsetof(_SELK_OTHER_DRIVE_INFO, interfaceKind) == 6, "class 15 layout");
static_assert(sizeof(_SELK_OTHER_CONTROLLER_INFO) == 332, "class 16 record");
static_assert(offsetof(_SELK_OTHER_CONTROLLER_INFO, description) == 5, "class 16 layout");
static_assert(offsetof(_SELK_OTHER_CONTROLLER_INFO, deviceName) == 85, "class 16 layout");
static_assert(offsetof(_SELK_OTHER_CONTROLLER_INFO, valid) == 325, "class 16 layout");
static_assert(offsetof(_SELK_OTHER_CONTROLLER_INFO, pciSubsystemId) == 328, "class 16 layout");
static_assert(sizeof(_SELK_CSMI_DEVICE_INFO) == 20, "class 17 record");
static_assert(sizeof(_SELK_LIBRARY_NOTICE) == 1024, "class 18 record");
static_assert(offsetof(_SELK_CSMI_DEVICE_INFO, groupByte) == 10, "class 17 layout");
static_assert(offsetof(_SELK_CSMI_DEVICE_INFO, attachedSasAddress) == 11, "class 17 layout");
static_assert(sizeof(SelkNoticeRegistration) == 24, "0x6003 block");
static_assert(offsetof(SelkNoticeRegistration, callback) == 8, "0x6003 layout");
static_assert(sizeof(SelkNoticeRemoval) == 16, "0x6004 block");
static_assert(offsetof(SelkNoticeRemoval, context) == 8, "0x6004 layout");
static_assert(sizeof(SelkBmicBlock) == 56, "0x8001 block");
static_assert(offsetof(SelkBmicBlock, blockNumber) == 4, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, address) == 8, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, data) == 16, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, dataLength) == 24, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, timeout) == 28, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, sense) == 32, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, senseLength) == 40, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, scsiStatus) == 44, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, commandStatus) == 46, "0x8001 layout");
static_assert(offsetof(SelkBmicBlock, extraParameter) == 48, "0x8001 layout");
static_assert(sizeof(SelkScsiBlock) == 56, "0x8002 block");
static_assert(offsetof(SelkScsiBlock, cdbLength) == 8, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, data) == 16, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, dataLength) == 24, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, timeout) == 32, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, scsiStatus) == 36, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, sense) == 40, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, senseLength) == 48, "0x8002 layout");
static_assert(offsetof(SelkScsiBlock, commandStatus) == 52, "0x8002 layout");
static_assert(sizeof(SelkPassThroughBlock) == 64, "0x8005 block");
static_assert(offsetof(SelkPassThroughBlock, cdb) == 8, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, cdbLength) == 16, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, data) == 24, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, dataLength) == 32, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, timeout) == 40, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, scsiStatus) == 44, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, sense) == 48, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, senseLength) == 56, "0x8005 layout");
static_assert(offsetof(SelkPassThroughBlock, commandStatus) == 60, "0x8005 layout");
static_assert(sizeof(SelkRomVariableBlock) == 24, "0x8003 block");
static_assert(offsetof(SelkRomVariableBlock, dataLength) == 16, "0x8003 layout");
#endif

#endif /* ZAVO_SELK_SELK_H */
