#pragma once
// Black and white lists (data-set types 8 to 10 and 18 to 20): patterns found by their text
// (tag 1).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/custom_record.h"
#include "model/record_set.h"
#include "model/rule.h"

namespace quillon {

class TPattern : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t { kPattern = 1, kFlags = 2, kComment = 3 };

  // The pattern, or the name of a file of patterns when PatternFromFile.
  std::string Pattern() { return GetStr(kPattern); }
  void SetPattern(std::string_view text) { SetStr(kPattern, text); }
  int32_t Flags() { return GetInt(kFlags); }
  void SetFlags(int32_t flags) { SetInt(kFlags, flags); }
  bool PatternFromFile() { return GetBit(kFlags, kPatternFromFileBit); }
  bool UsesWildcards() { return GetBit(kFlags, kPatternWildcardsBit); }
  std::string Comment() { return GetStr(kComment); }
  void SetComment(std::string_view text) { SetStr(kComment, text); }
};

class TPatterns : public TRecordSet<TPattern> {
 public:
  using TRecordSet::TRecordSet;
};

// One class per list, fixing its data-set type.
template <int32_t Type>
class TPatternList : public TPatterns {
 public:
  TPatternList(TDrvList* drivers, TDrvHolder* driver, QHandle handle,
               TCustomRecord* parent = nullptr)
      : TPatterns(drivers, driver, handle, Type, parent) {}
};

using TIP_BL = TPatternList<kIpBlackList>;
using THost_BL = TPatternList<kHostBlackList>;
using TAddr_BL = TPatternList<kAddrBlackList>;
using TIP_WL = TPatternList<kIpWhiteList>;
using THost_WL = TPatternList<kHostWhiteList>;
using TAddr_WL = TPatternList<kAddrWhiteList>;

}  // namespace quillon
