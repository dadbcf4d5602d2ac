// Reads the input as the stream form of a data container (byte 0 picks the class: plain, or with
// separate key spaces and owned objects). A refused stream must leave the target and the stream
// position as they were; an accepted one must write back to bytes that read again into an equal
// container and write the same bytes once more. Every key is then read in every form and
// rewritten, which must keep the buffer consistent.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editing/containers/data_container.h"
#include "editing/containers/sep_data_container.h"
#include "foundation/stream.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

std::unique_ptr<TDataContainer> Make(uint8_t selector) {
  if (selector & 1) return std::make_unique<TSepDataContainer>();
  return std::make_unique<TDataContainer>();
}

std::vector<uint8_t> Save(const TDataContainer& c) {
  TMemoryStream s;
  c.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

void Exercise(TDataContainer& c) {
  const int32_t count = c.Count();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = c.KeyAt(i);
    (void)c.TDataContainer::GetStr(key);
    (void)c.TDataContainer::GetWide(key);
    (void)c.TDataContainer::GetInt(key);
    (void)c.GetInt64(key);
    (void)c.TDataContainer::GetBool(key);
    (void)c.GetFloat(key);
    (void)c.GetPointer(key);
    std::vector<uint8_t> raw = c.GetBinary(key);
    Check(static_cast<int32_t>(raw.size()) == c.ValueSize(key));
    (void)c.CompareField(&c, key);
  }
  std::unique_ptr<TDataContainer> copy = c.Clone();
  Check(copy->SameValues(&c));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = copy->KeyAt(i);
    std::string text = copy->TDataContainer::GetStr(key);
    copy->TDataContainer::SetStr(key, text + text);
    copy->TDataContainer::SetStr(key, text);
  }
  Check(copy->BufferUsed() <= copy->BufferCapacity());
  Check(copy->BufferGarbage() <= copy->BufferUsed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  TMemoryStream input;
  if (size > 1) input.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  input.SetPosition(0);

  std::unique_ptr<TDataContainer> target = Make(selector);
  target->SetStr(1, "before");
  const std::vector<uint8_t> before = Save(*target);
  std::string error;
  if (!target->LoadFromStream(input, &error)) {
    Check(!error.empty());
    Check(input.Position() == 0);
    Check(Save(*target) == before);
    return 0;
  }

  const std::vector<uint8_t> first = Save(*target);
  std::unique_ptr<TDataContainer> again = Make(selector);
  TMemoryStream s;
  s.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  s.SetPosition(0);
  Check(again->LoadFromStream(s, &error));
  Check(s.Position() == s.Size());
  Check(again->SameValues(target.get()));
  Check(Save(*again) == first);
  Exercise(*target);
  return 0;
}
