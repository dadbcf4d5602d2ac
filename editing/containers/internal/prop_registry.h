#pragma once
// The registry of named fields per container class: RegisterField and RegisterBoolField put a
// field into the list of its class (a field of the same name, compared in upper case, is
// replaced). The five fields "Name" .. "Name4" of TDataContainer itself are registered when the
// registry is first used. The registry lives until the program ends and is meant for the main
// thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "editing/containers/value_kind.h"
#include "field_info.h"

namespace quillon {

// A container class, as its dynamic type.
using TContainerClass = std::type_index;

// The fields of one container class, sorted by upper-case name; it owns its field infos.
class TDCPropList {
 public:
  explicit TDCPropList(TContainerClass container_class) : class_(container_class) {}

  TContainerClass ContainerClass() const { return class_; }
  int Count() const { return static_cast<int>(fields_.size()); }
  // In name order.
  const TDCFieldInfo* Item(int index) const;
  // Compared in upper case; nullptr when unknown.
  const TDCFieldInfo* Find(std::string_view name) const;
  // Adds the field unless one of the same name is there (then the new one is dropped); true
  // when added.
  bool Add(std::unique_ptr<TDCFieldInfo> field);
  // Frees the field of that name; false when there is none.
  bool Remove(std::string_view name);

 private:
  TContainerClass class_;
  std::map<std::string, std::unique_ptr<TDCFieldInfo>> fields_;
};

class TDCPropRegistry {
 public:
  // The one registry of the program, with the fields of TDataContainer registered.
  static TDCPropRegistry& Instance();

  // The list of a class, or nullptr when nothing is registered for it.
  const TDCPropList* Find(TContainerClass container_class) const;
  // The list of a class, created on first use.
  TDCPropList& ListOf(TContainerClass container_class);
  int Count() const { return static_cast<int>(lists_.size()); }

 private:
  TDCPropRegistry() = default;
  std::vector<std::unique_ptr<TDCPropList>> lists_;
};

void RegisterField(TContainerClass container_class, std::string name, int32_t key, TValueKind kind);
void RegisterBoolField(TContainerClass container_class, std::string name, int32_t key,
                       std::string false_text, std::string true_text);

// Upper-cases ASCII letters, the key of field names.
std::string FieldNameKey(std::string_view name);

}  // namespace quillon
