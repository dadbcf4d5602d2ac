/*
 * Finds or builds a locale whose decimal point is a comma and sets it as LC_NUMERIC for the
 * object's lifetime. The installed names are tried first; if none works, localedef compiles one
 * into a scratch folder that LOCPATH names. The destructor restores the previous numeric locale
 * and LOCPATH.
 */
#include "testsupport/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "testsupport/temp_folder.h"

namespace quillon::testing {
namespace {

constexpr const char* kInstalled[] = {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8",
                                      "fr_FR.UTF-8", "fr_FR.utf8", "de_DE",       "ru_RU"};
constexpr char kSource[] = "/usr/share/i18n/locales/de_DE";
constexpr char kCompiledName[] = "de_DE.UTF-8";

}  // namespace

ScopedCommaLocale::ScopedCommaLocale() {
  // The name is copied at once, because a later setlocale call may overwrite the string it
  // returns.
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  previous_ = current != nullptr ? current : "C";
  for (const char* name : kInstalled) {
    if (TrySet(name)) return;
  }
  // None installed: compile one into a scratch folder that LOCPATH names.
  if (std::getenv("LOCPATH") != nullptr) {
    // Recorded so that the destructor puts back the caller's LOCPATH instead of removing it.
    had_locpath_ = true;
    old_locpath_ = std::getenv("LOCPATH");
  }
  if (!Exists(kSource)) {
    reason_ = "no locale with a decimal comma is installed and no locale sources to build one";
    return;
  }
  compiled_ = std::make_unique<TempFolder>("quillon-locale");
  const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + compiled_->Path() +
                              kCompiledName + " >/dev/null 2>&1";
  // localedef reports warnings with exit status 1 while still writing a usable locale.
  (void)std::system(command.c_str());
  ::setenv("LOCPATH", compiled_->Folder().c_str(), 1);
  if (TrySet(kCompiledName)) return;
  reason_ = "no locale with a decimal comma is installed and localedef could not build one";
}

bool ScopedCommaLocale::TrySet(const char* name) {
  if (std::setlocale(LC_NUMERIC, name) == nullptr) return false;
  // A locale that exists but writes "." is undone at once, so that only a comma locale stays set.
  if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
    active_ = true;
    return true;
  }
  std::setlocale(LC_NUMERIC, previous_.c_str());
  return false;
}

ScopedCommaLocale::~ScopedCommaLocale() {
  std::setlocale(LC_NUMERIC, previous_.c_str());
  // LOCPATH is changed only after compiled_ is made, so it is restored only then.
  if (compiled_) {
    if (had_locpath_) {
      ::setenv("LOCPATH", old_locpath_.c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
  }
}

}  // namespace quillon::testing
