#pragma once
// The capture function of the biometric library, as the console calls it: with a null buffer it
// puts the size of the record in *size; with a buffer of at least *size bytes it captures a
// fingerprint into it and puts the record's size in *size. 0 on success.

#include <cstdint>

extern "C" {
using TBioGetBirGui = int (*)(uint8_t* buffer, uint32_t* size);
}

namespace quillon::bioapi {

inline constexpr char kCaptureFunction[] = "BioGetBIR_GUI";
// The record the stand-in hands out for every capture.
inline constexpr char kStandinRecord[] = "QBIR\x01 stand-in fingerprint template";
inline constexpr uint32_t kStandinRecordSize = sizeof kStandinRecord - 1;

}  // namespace quillon::bioapi
