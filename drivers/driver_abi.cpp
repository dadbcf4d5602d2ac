#include "drivers/driver_abi.h"

namespace quillon {

const char* const kDriverExportNames[kDriverExportCount] = {
    "Initialize",      "Finalize",          "FreeHandle",       "GetDataSetHandle",
    "GetDataSetType",  "GetDataSetUID",     "GetRecordCount",   "GetRecordHandle",
    "NextRecord",      "GetField",          "GetRecord",        "GetFieldLength",
    "GetRecordLength", "GetFieldPosition",  "SetFieldPosition", "ReadFieldData",
    "InsertRecord",    "UpdateRecord",      "DeleteRecord",     "GetNewKey",
    "GetExistKey",     "ClearDataSet",      "BeginFieldUpdate", "EndFieldUpdate",
    "WriteFieldData",  "NextRecordByValue", "CountByValue",     "DoSpecial",
    "OnBeginRead",     "OnEndRead",         "OnBeginWrite",     "OnEndWrite",
};

void** DriverOpSlot(TDriverOps& ops, int i) {
  static_assert(sizeof(TDriverOps) == kDriverExportCount * sizeof(void*),
                "TDriverOps holds exactly one pointer per export");
  return reinterpret_cast<void**>(&ops) + i;
}

}  // namespace quillon
