#pragma once
// What pages remember from one run of the console to the next (the height of a list page's
// details panel), kept by the console in its settings file: one section per kind of panel, named
// after the panel's class. Without an installed store the pages remember nothing and use their
// built-in sizes.

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace quillon {

// The height of a details panel, in its panel's section.
inline constexpr std::string_view kLastHeightKey = "LastHeight";

class IPageSettings {
 public:
  virtual ~IPageSettings() = default;
  // Nothing when the key is missing or holds no number.
  virtual std::optional<int> ReadInteger(std::string_view section, std::string_view key) = 0;
  virtual void WriteInteger(std::string_view section, std::string_view key, int value) = 0;
};

// The installed store, or nullptr.
IPageSettings* PageSettings();

// Installs a store for a scope and puts the previous one back at its end. The caller keeps it
// alive while it is installed.
class TScopedPageSettings {
 public:
  explicit TScopedPageSettings(IPageSettings* settings);
  ~TScopedPageSettings();
  TScopedPageSettings(const TScopedPageSettings&) = delete;
  TScopedPageSettings& operator=(const TScopedPageSettings&) = delete;

 private:
  IPageSettings* previous_;
};

// The name of an object's class without its namespaces ("TGroupDetails"), as the sections of
// the settings file name a kind of panel.
std::string ClassSectionName(const std::type_info& type);

}  // namespace quillon
