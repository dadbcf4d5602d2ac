// Conditions built from not, allof, anyof, true and false: the byte code, run by a small
// interpreter of its control flow, must take the branch the condition's value selects.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/little_endian.h"
#include "mailtools/sieve/sieve_bytecode.h"
#include "mailtools/sieve/sieve_script.h"

namespace quillon::sieve {
namespace {

// Runs code made of jumps, true, false, keep, discard and stop; gives the actions taken in
// order ("k" and "d"), or nothing when the code leaves its bounds or holds another opcode.
std::optional<std::string> RunCode(const std::string& code) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
  const int64_t size = static_cast<int64_t>(code.size());
  std::string actions;
  bool result = false;
  int64_t pc = 0;
  for (int steps = 0; steps < 100000; ++steps) {
    if (pc < 0 || pc >= size) return std::nullopt;
    const uint8_t op = bytes[pc++];
    switch (op) {
      case kOpJump:
      case kOpJumpIfTrue:
      case kOpJumpIfFalse: {
        if (pc + 4 > size) return std::nullopt;
        const auto displacement = static_cast<int32_t>(LoadLe32(bytes + pc));
        pc += 4;
        if (op == kOpJump || (op == kOpJumpIfTrue) == result) pc += displacement;
        break;
      }
      case kOpTrue:
        result = true;
        break;
      case kOpFalse:
        result = false;
        break;
      case kOpKeep:
        actions += 'k';
        break;
      case kOpDiscard:
        actions += 'd';
        break;
      case kOpStop:
        return actions;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

class TConditions {
 public:
  explicit TConditions(uint32_t seed) : state_(seed) {}

  // A random condition as script text, and its value.
  std::string Make(int depth, bool& value) {
    const uint32_t pick = Next() % 4;
    if (depth == 0 || pick == 0) {
      value = Next() % 2 == 0;
      return value ? "true" : "false";
    }
    if (pick == 1) {
      const std::string inner = Make(depth - 1, value);
      value = !value;
      return "not " + inner;
    }
    const bool all = pick == 2;
    const uint32_t count = 1 + Next() % 3;
    std::string text = all ? "allof (" : "anyof (";
    value = all;
    for (uint32_t i = 0; i < count; ++i) {
      bool operand = false;
      if (i > 0) text += ", ";
      text += Make(depth - 1, operand);
      value = all ? value && operand : value || operand;
    }
    return text + ")";
  }

 private:
  uint32_t Next() {
    state_ = state_ * 1103515245 + 12345;
    return state_ >> 16;
  }
  uint32_t state_;
};

TEST(SieveJumps, BranchesFollowTheConditionsValue) {
  TConditions conditions(5228);
  for (int i = 0; i < 3000; ++i) {
    bool first = false;
    bool second = false;
    const std::string a = conditions.Make(4, first);
    const std::string b = conditions.Make(4, second);
    const std::string script =
        "if " + a + " { keep; } elsif " + b + " { discard; } else { keep; discard; }";
    SCOPED_TRACE(script);
    const TSieveCompileResult result = CompileSieve(script);
    ASSERT_TRUE(result.ok) << result.ErrorText();
    const std::optional<std::string> actions = RunCode(result.code);
    ASSERT_TRUE(actions.has_value());
    EXPECT_EQ(*actions, first ? "k" : second ? "d" : "kd");
  }
}

}  // namespace
}  // namespace quillon::sieve
