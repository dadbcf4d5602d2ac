#pragma once
// Clearing of memory that held a password or a key derived from one, done so that the compiler
// cannot drop it as a dead store.

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::ackseal {

void WipeBytes(void* data, size_t size);
void WipeString(std::string& text);
void WipeString(std::u16string& text);
void WipeVector(std::vector<uint8_t>& bytes);

// Clears a text when the scope ends, whichever way it ends.
template <typename Text>
class TWipeOnExit {
 public:
  explicit TWipeOnExit(Text& text) : text_(text) {}
  ~TWipeOnExit() { WipeString(text_); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  Text& text_;
};

}  // namespace quillon::ackseal
