/* Compiles tables/Selk.h as C and checks the sizes a C caller sees. */
#include "tables/Selk.h"

/* A size that differs stops the build. The bare names compile as C only while the header declares
   them as typedefs, not just as struct tags. */
_Static_assert(sizeof(_SELK_HOST_DEVICE_INFO) == 624, "class 1");
_Static_assert(sizeof(_SELK_LOGICAL_DRIVE_INFO) == 328, "class 7");
_Static_assert(sizeof(_SELK_OTHER_DRIVE_INFO) == 629, "class 15");
_Static_assert(sizeof(_SELK_OTHER_CONTROLLER_INFO) == 332, "class 16");
_Static_assert(sizeof(SelkBmicBlock) == 56, "0x8001");
_Static_assert(sizeof(SelkScsiBlock) == 56, "0x8002");
_Static_assert(sizeof(SelkPassThroughBlock) == 64, "0x8005");
_Static_assert(sizeof(SelkRomVariableBlock) == 24, "0x8003");
_Static_assert(sizeof(SelkNoticeRegistration) == 24, "0x6003");

/* The checks above need no call; this returns 56, the size asserted for the block. */
int SelkHeaderCheck(void) { return (int)sizeof(SelkBmicBlock); }
