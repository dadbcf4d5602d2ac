#pragma once
// The numeric conventions of a language that writes "1,5": for tests of what must write "1.5"
// whatever the locale of the process.

#include <memory>
#include <string>

namespace quillon::testing {

class TempFolder;

// Switches LC_NUMERIC to a locale whose decimal separator is ",", and back at the end of the
// scope. An installed locale is used when there is one; otherwise one is compiled from the
// system's locale sources into a scratch folder (named by LOCPATH while the scope lasts). When
// neither works, Active() is false and Reason() says why.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return active_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool TrySet(const char* name);

  std::string previous_;
  std::unique_ptr<TempFolder> compiled_;
  std::string old_locpath_;
  bool had_locpath_ = false;
  bool active_ = false;
  std::string reason_;
};

}  // namespace quillon::testing
