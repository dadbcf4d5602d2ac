#pragma once
// Access rules: IP and host rules (data-set type 6) and address rules (type 7), found by their
// number (tag 1).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

// A weight index (3 bits) holds a weight from -4 to +4 without 0: indexes 0 to 3 stand for +1 to
// +4, indexes 4 to 7 for -1 to -4.
int WeightOfIndex(int index);
// The index of a weight -4 to -1 or 1 to 4; -1 for any other value.
int IndexOfWeight(int weight);

// Bits of a pattern flag word (rule tag 8, pattern tag 2).
inline constexpr int kPatternFromFileBit = 0;
inline constexpr int kPatternWildcardsBit = 31;

class TRule : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kNumber = 1,
    kPattern = 2,
    kWeights = 3,
    kErrorText = 4,
    kPatternFlags = 8,
    kComment = 9,
  };
  // The 3-bit weight indexes of tag 3, each at bit 3 * slot; the last three for IP and host
  // rules.
  enum WeightSlot : int { kLocalDelivery, kRelayDelivery, kSmtp, kPop3, kImap };
  // Further bits of tag 3: the test selector of address rules, the IP test of IP and host rules.
  enum SwitchBit : int {
    kAuthRequired = 29,
    kTestReversePath = 30,
    kTestForwardPath = 31,
    kTestAsIpAddress = 31,
  };

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  // The pattern, or the name of a file of patterns when PatternFromFile.
  std::string Pattern() { return GetStr(kPattern); }
  void SetPattern(std::string_view text) { SetStr(kPattern, text); }
  int32_t Weights() { return GetInt(kWeights); }
  void SetWeights(int32_t value) { SetInt(kWeights, value); }
  // 0 to 7.
  int WeightIndex(WeightSlot slot);
  void SetWeightIndex(WeightSlot slot, int index);
  bool Switch(SwitchBit bit) { return GetBit(kWeights, bit); }
  void SetSwitch(SwitchBit bit, bool on) { SetBit(kWeights, bit, on); }
  std::string ErrorText() { return GetStr(kErrorText); }
  void SetErrorText(std::string_view text) { SetStr(kErrorText, text); }
  int32_t PatternFlags() { return GetInt(kPatternFlags); }
  void SetPatternFlags(int32_t flags) { SetInt(kPatternFlags, flags); }
  bool PatternFromFile() { return GetBit(kPatternFlags, kPatternFromFileBit); }
  bool UsesWildcards() { return GetBit(kPatternFlags, kPatternWildcardsBit); }
  std::string Comment() { return GetStr(kComment); }
  void SetComment(std::string_view text) { SetStr(kComment, text); }
};

class TRules : public TRecordSet<TRule, int32_t> {
 public:
  using TRecordSet::TRecordSet;
};

class TIP_Host_RS : public TRules {
 public:
  TIP_Host_RS(TDrvList* drivers, TDrvHolder* driver, QHandle handle,
              TCustomRecord* parent = nullptr)
      : TRules(drivers, driver, handle, kIpHostRules, parent) {}
};

class TAddress_RS : public TRules {
 public:
  TAddress_RS(TDrvList* drivers, TDrvHolder* driver, QHandle handle,
              TCustomRecord* parent = nullptr)
      : TRules(drivers, driver, handle, kAddressRules, parent) {}
};

}  // namespace quillon
