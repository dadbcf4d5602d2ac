#pragma once
// What the anti-virus tests share: the sample plug-in loaded as a checker, messages read from
// the fixture folder, and the plug-in's switches set for one test.

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "mailtools/antivirus/av_checker.h"
#include "mailtools/message/rfc_message_parser.h"
#include "testsupport/fixture_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {

// The sample plug-in with the checks of `modes` offered and the fault switched on ("" for none).
struct SamplePlugin {
  SamplePlugin(const char* modes, const char* fault, const char* library = QUILLON_SAMPLE_AV)
      : modes_env("QUILLON_SAMPLE_AV_MODES", modes), fault_env("QUILLON_SAMPLE_AV_FAULT", fault) {
    checker.Load(library);
  }
  ScopedEnv modes_env;
  ScopedEnv fault_env;
  TAVDLLPlugin checker;
};

// A message parsed from the bytes of a fixture file.
struct ParsedMessage {
  explicit ParsedMessage(const std::string& name) {
    const std::string bytes = ReadFixture(QUILLON_TEST_DATA, name);
    source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    message = RfcParseMessage(source);
  }
  TMemoryStream source;
  std::unique_ptr<TRFCMessage> message;
};

// Compares output with the expected fixture (none: no output); on a difference the output is
// left in the test's temporary folder under the fixture's name, for a look at what changed.
inline void ExpectFixture(const std::string& output, const char* name) {
  std::string expected;
  try {
    if (*name) expected = ReadFixture(QUILLON_TEST_DATA, name);
  } catch (const std::runtime_error& error) {
    ADD_FAILURE() << error.what();
  }
  EXPECT_EQ(output, expected) << "fixture " << name;
  if (output != expected && *name)
    std::ofstream(::testing::TempDir() + name, std::ios::binary) << output;
}

inline std::string Bytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

}  // namespace quillon::testing
