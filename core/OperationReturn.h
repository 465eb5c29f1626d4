#pragma once

#include "common/Convertible.h"
#include "common/List.h"
#include "core/AttributeSource.h"

namespace Core {

// The result of one operation: an attribute set whose "ATTR_NAME_STATUS" says
// whether it succeeded. Operations add further attributes with
// AttributePublisher::Publish. Travels by value.
class OperationReturn : public AttributePublisher, public AttributeSource, public Common::Convertible {
 public:
  static constexpr char ATTR_NAME_STATUS[] = "ATTR_NAME_STATUS";
  static constexpr char ATTR_NAME_UNIQUE_ID[] = "ATTR_NAME_UNIQUE_ID";
  static constexpr char ATTR_NAME_OPERATION_NAME[] = "ATTR_NAME_OPERATION_NAME";
  static constexpr char ATTR_NAME_PERFORM_TIME[] = "ATTR_NAME_PERFORM_TIME";
  static constexpr char ATTR_NAME_OPERATION_FAILURE_REASON[] = "ATTR_NAME_OPERATION_FAILURE_REASON";
  static constexpr char ATTR_NAME_ARGUMENT_NAME[] = "ATTR_NAME_ARGUMENT_NAME";
  // The unique id of the device that a refused argument's value names (a
  // drive a write cannot take), beside ATTR_NAME_ARGUMENT_NAME.
  static constexpr char ATTR_NAME_REFUSED_DEVICE[] = "ATTR_NAME_REFUSED_DEVICE";
  static constexpr char ATTR_NAME_OPERATION_EXTENDED_INFO[] = "ATTR_NAME_OPERATION_EXTENDED_INFO";
  static constexpr char ATTR_VALUE_OPERATION_EXTENDED_INFO_SPARE_REMOVED[] =
      "ATTR_VALUE_OPERATION_EXTENDED_INFO_SPARE_REMOVED";
  static constexpr char ATTR_NAME_LOW_LEVEL_STATUS[] = "ATTR_NAME_LOW_LEVEL_STATUS";
  static constexpr char ATTR_NAME_SCSI_COMMAND_STATUS[] = "ATTR_NAME_SCSI_COMMAND_STATUS";
  static constexpr char ATTR_NAME_SCSI_STATUS[] = "ATTR_NAME_SCSI_STATUS";
  static constexpr char ATTR_NAME_SCSI_SENSE_KEY[] = "ATTR_NAME_SCSI_SENSE_KEY";
  static constexpr char ATTR_NAME_SCSI_ASC[] = "ATTR_NAME_SCSI_ASC";
  static constexpr char ATTR_NAME_SCSI_ASCQ[] = "ATTR_NAME_SCSI_ASCQ";
  static constexpr char ATTR_NAME_FILE_NAME[] = "ATTR_NAME_FILE_NAME";

  static constexpr char ATTR_VALUE_STATUS_SUCCESS[] = "ATTR_VALUE_STATUS_SUCCESS";
  static constexpr char ATTR_VALUE_STATUS_FAILURE[] = "ATTR_VALUE_STATUS_FAILURE";
  static constexpr char ATTR_VALUE_STATUS_FAILED[] = "ATTR_VALUE_STATUS_FAILED";
  static constexpr char ATTR_VALUE_STATUS_ARGUMENT_MISSING[] = "ATTR_VALUE_STATUS_ARGUMENT_MISSING";
  static constexpr char ATTR_VALUE_STATUS_ARGUMENT_INVALID[] = "ATTR_VALUE_STATUS_ARGUMENT_INVALID";
  static constexpr char ATTR_VALUE_STATUS_NOT_SUPPORTED[] = "ATTR_VALUE_STATUS_NOT_SUPPORTED";
  static constexpr char ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE[] = "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE";
  static constexpr char ATTR_VALUE_STATUS_DEVICE_DELETED[] = "ATTR_VALUE_STATUS_DEVICE_DELETED";

  // Only "ATTR_NAME_STATUS" = "ATTR_VALUE_STATUS_SUCCESS".
  OperationReturn();
  // Only "ATTR_NAME_STATUS" = the status.
  explicit OperationReturn(const Common::string& status);
  OperationReturn(const OperationReturn& other);
  ~OperationReturn() override;
  // Replaces the whole attribute set (no merge).
  OperationReturn& operator=(const OperationReturn& other);

  // The status is exactly "ATTR_VALUE_STATUS_SUCCESS"; every other status is
  // a failure.
  bool IsSuccess() const;
};

typedef Common::list<OperationReturn> OperationReturnList;

}  // namespace Core
