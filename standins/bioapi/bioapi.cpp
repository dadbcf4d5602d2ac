// The stand-in biometric library: no reader, one fixed record for every capture.
#include "standins/bioapi/bioapi.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int BioGetBIR_GUI(uint8_t* buffer,
                                                                    uint32_t* size) {
  using quillon::bioapi::kStandinRecord;
  using quillon::bioapi::kStandinRecordSize;
  if (size == nullptr) return 1;
  if (buffer == nullptr) {
    *size = kStandinRecordSize;
    return 0;
  }
  if (*size < kStandinRecordSize) return 2;
  std::memcpy(buffer, kStandinRecord, kStandinRecordSize);
  *size = kStandinRecordSize;
  return 0;
}
