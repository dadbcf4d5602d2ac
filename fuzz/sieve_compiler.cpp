// Compiles the input as a Sieve script. Besides memory faults, a finding is code that a reader of
// the byte code could not walk: an unknown opcode or option, a string or list running past the
// end, a jump that does not land on an instruction, or a program that does not end with stop.
// The same script read a few bytes at a time must give the same result.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "mailtools/sieve/sieve_bytecode.h"
#include "mailtools/sieve/sieve_parser.h"
#include "mailtools/sieve/sieve_script.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;
using namespace quillon::sieve;

using quillon::testing::Check;

// Walks compiled byte code once from start to end, recording where each instruction starts and
// every jump target. Targets are checked only after the whole pass, because forward jumps land on
// instructions not yet seen.
class TCodeWalker {
 public:
  explicit TCodeWalker(std::string_view code)
      : code_(reinterpret_cast<const uint8_t*>(code.data())), size_(code.size()) {}

  void Walk() {
    // The code must be non-empty, and its last byte must be the stop opcode.
    Check(size_ > 0 && code_[size_ - 1] == kOpStop);
    while (pos_ < size_) {
      starts_.insert(pos_);
      Instruction(Byte());
    }
    // Each target must be exactly an instruction start, not the inside of an operand.
    for (const size_t target : targets_) Check(starts_.count(target) == 1);
  }

 private:
  uint8_t Byte() {
    // Every read is bounds-checked, so a truncated operand is a finding rather than an overread.
    Check(pos_ < size_);
    return code_[pos_++];
  }
  uint32_t Number() {
    Check(size_ - pos_ >= 4);
    const uint32_t value = LoadLe32(code_ + pos_);
    pos_ += 4;
    return value;
  }
  // False at the end of a list.
  bool String(bool in_list) {
    // The first byte is kListEnd, which is allowed only inside a list, or kLongString followed by
    // a 4-byte length, or else the length itself.
    const uint8_t first = Byte();
    if (first == kListEnd) {
      Check(in_list);
      return false;
    }
    const size_t length = first == kLongString ? Number() : first;
    // The long form is used only for lengths a short one cannot hold, so each string has a single
    // encoding.
    Check(first != kLongString || length > kMaxShortString);
    Check(size_ - pos_ >= length);
    pos_ += length;
    return true;
  }
  void Strings() {
    // A list of at least one string, ended by kListEnd.
    size_t count = 0;
    while (String(true)) ++count;
    Check(count > 0);
  }
  void Options() {
    // Options run until kOptionsEnd. Options 10 and 11 carry a relation byte in 1..6, the
    // comparator option carries one in 1..3, and any other option must be in 1..7.
    for (uint8_t option = Byte(); option != kOptionsEnd; option = Byte()) {
      if (option == 10 || option == 11) {
        const uint8_t relation = Byte();
        Check(relation >= 1 && relation <= 6);
      } else if (option == kOptComparator) {
        const uint8_t comparator = Byte();
        Check(comparator >= 1 && comparator <= 3);
      } else {
        Check(option >= 1 && option <= 7);
      }
    }
  }
  void Codes(uint8_t highest) {
    size_t count = 0;
    // At least one code, each at most highest, ended by kOptionsEnd.
    for (uint8_t code = Byte(); code != kOptionsEnd; code = Byte(), ++count) Check(code <= highest);
    Check(count > 0);
  }
  void Instruction(uint8_t opcode) {
    switch (opcode) {
      case kOpJump:
      case kOpJumpIfTrue:
      case kOpJumpIfFalse: {
        const auto displacement = static_cast<int32_t>(Number());
        // Relative to the byte after the 4-byte operand. For example, a jump opcode at 10 leaves
        // pos_ at 15, so a displacement of -15 targets 0.
        const int64_t target = static_cast<int64_t>(pos_) + displacement;
        Check(target >= 0 && target < static_cast<int64_t>(size_));
        targets_.push_back(static_cast<size_t>(target));
        break;
      }
      case kOpStop:
      case kOpKeep:
      case kOpDiscard:
      case kOpFalse:
      case kOpTrue:
        break;
      case kOpReject:
      case kOpFileinto:
      case kOpRedirect:
      case kOpFileintoCopy:
      case kOpRedirectCopy:
        String(false);
        break;
      case kOpAddress:
      case kOpEnvelope:
        Options();
        // Address codes go up to 7 and envelope codes up to 2.
        Codes(opcode == kOpAddress ? 7 : 2);
        Strings();
        break;
      case kOpExists:
        Strings();
        break;
      case kOpHeader:
        Options();
        Strings();
        Strings();
        break;
      case kOpSize: {
        // The size kind byte is followed by a 4-byte limit.
        const uint8_t kind = Byte();
        Check(kind == kSizeOver || kind == kSizeUnder);
        Number();
        break;
      }
      case kOpSpamtest:
      case kOpVirustest:
        Options();
        String(false);
        break;
      default:
        // Any opcode the walker does not know is a finding.
        Check(false);
    }
  }

  const uint8_t* code_;
  size_t size_;
  size_t pos_ = 0;
  std::set<size_t> starts_;
  std::vector<size_t> targets_;
};

// Returns at most 3 bytes per read, so the parser's reading must cope with tokens split across
// refills.
class TTrickleStream : public TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, std::min<int64_t>(count, 3));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  // The reference result, compiled from the whole script at once.
  const TSieveCompileResult result = CompileSieve(script);
  if (result.ok) {
    TCodeWalker(result.code).Walk();
  } else {
    // A failed compile must report a message and a position that counts from 1.
    Check(!result.message.empty() && result.line >= 1 && result.column >= 1);
  }

  // The same bytes again, through the streaming parser.
  TTrickleStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  input.SetPosition(0);
  TMemoryStream output;
  TSieveParser parser;
  const bool ok = parser.Compile(input, output);
  // Both paths must agree: the same code on success, or the same message, line and column on
  // failure.
  Check(ok == result.ok);
  if (ok) {
    Check(std::string_view(reinterpret_cast<const char*>(output.Memory()),
                           static_cast<size_t>(output.Size())) == result.code);
  } else {
    Check(parser.Message() == result.message && parser.Line() == result.line &&
          parser.Column() == result.column);
  }
  return 0;
}
