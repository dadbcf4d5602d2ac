/*
 * Declares the record class for ETRN and ATRN jobs, with typed accessors over numbered tags, and
 * its set class with an int32_t key matching the job number. The flags hold two bits, the password
 * is scrambled on its way in and out, and the schedules are a packed list of 32-bit numbers.
 */
#pragma once
// ETRN and ATRN jobs (data-set type 17), found by their number (tag 1).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/password_encoding.h"
#include "model/custom_record.h"
#include "model/field_codecs.h"
#include "model/record_set.h"

namespace quillon {

class TEtrnAtrn : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kNumber = 1,
    kFlags = 2,
    kHost = 3,
    kParameters = 4,
    kAuthMethod = 5,
    kUserName = 6,
    kPassword = 7,
    kSchedules = 8,
  };
  // These are bit positions within the flags field (tag 2), passed to GetBit and SetBit.
  enum FlagBit : int { kAtrn = 0, kAuthenticate = 1 };

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  // Clear: an ETRN job.
  bool IsAtrn() { return GetBit(kFlags, kAtrn); }
  void SetAtrn(bool on) { SetBit(kFlags, kAtrn, on); }
  bool Authenticates() { return GetBit(kFlags, kAuthenticate); }
  void SetAuthenticates(bool on) { SetBit(kFlags, kAuthenticate, on); }
  std::string Host() { return GetStr(kHost); }
  void SetHost(std::string_view host) { SetStr(kHost, host); }
  // The domains to ask for.
  std::string Parameters() { return GetStr(kParameters); }
  void SetParameters(std::string_view text) { SetStr(kParameters, text); }
  int32_t AuthMethod() { return GetInt(kAuthMethod); }
  void SetAuthMethod(int32_t index) { SetInt(kAuthMethod, index); }
  std::string UserName() { return GetStr(kUserName); }
  void SetUserName(std::string_view name) { SetStr(kUserName, name); }
  // Stored scrambled: reading unscrambles, writing scrambles.
  std::string Password() { return DecryptPassword(GetStr(kPassword)); }
  void SetPassword(std::string_view clear) { SetStr(kPassword, EncryptPassword(clear)); }
  // Each schedule number takes four little-endian bytes, and a trailing partial entry is dropped
  // on read.
  std::vector<int32_t> Schedules() { return ReadNumberList(GetBytes(kSchedules)); }
  void SetSchedules(const std::vector<int32_t>& numbers) {
    SetBytes(kSchedules, NumberListBytes(numbers));
  }
};

// The int32_t argument matches the job number in tag 1 by which jobs are found.
class TEtrnAtrns : public TRecordSet<TEtrnAtrn, int32_t> {
 public:
  TEtrnAtrns(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kEtrnAtrns, parent) {}
};

}  // namespace quillon
