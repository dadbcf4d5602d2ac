/*
 * Keeps the installed settings store in one file-level pointer that TScopedPageSettings swaps in
 * and restores, and reduces a type's name to the bare class name that names a settings section.
 */
#include "editing/frames/page_settings.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quillon {
namespace {

IPageSettings* current = nullptr;

}  // namespace

IPageSettings* PageSettings() {
  return current;
}

TScopedPageSettings::TScopedPageSettings(IPageSettings* settings) : previous_(current) {
  current = settings;
}

TScopedPageSettings::~TScopedPageSettings() {
  current = previous_;
}

std::string ClassSectionName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // When demangling fails the raw type name is used as it is.
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // The class itself: no template arguments, no enclosing namespaces or classes.
  name = name.substr(0, name.find('<'));
  const size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace quillon
