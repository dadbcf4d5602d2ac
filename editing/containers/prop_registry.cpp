/*
 * Keeps one field list per container class. Each list maps upper-case field names to the field
 * infos it owns, and the registry holds the lists in a vector searched by dynamic type.
 * RegisterField and RegisterBoolField go through Instance, which registers the TDataContainer
 * defaults before handing out the registry. They then remove and re-add by name, so the latest
 * registration of a name wins.
 */
#include "prop_registry.h"

#include <array>

#include "editing/containers/data_container.h"

namespace quillon {
namespace {

struct DefaultField {
  std::string_view name;
  int32_t key;
  TValueKind kind;
};

// The fields of TDataContainer itself; "Name4" is shown as "On" or "Off".
constexpr std::array<DefaultField, 5> kDefaultFields = {{
    {"Name", 0, TValueKind::String},
    {"Name1", 1, TValueKind::WideText},
    {"Name2", 2, TValueKind::Integer},
    {"Name3", 3, TValueKind::Float},
    {"Name4", 4, TValueKind::Boolean},
}};
constexpr std::string_view kDefaultFalseText = "Off";
constexpr std::string_view kDefaultTrueText = "On";

void Replace(TContainerClass container_class, std::unique_ptr<TDCFieldInfo> field) {
  TDCPropList& list = TDCPropRegistry::Instance().ListOf(container_class);
  // Add refuses a name already present, so the old field is removed first; without this, a new
  // registration would be dropped.
  list.Remove(field->Name());
  list.Add(std::move(field));
}

}  // namespace

std::string FieldNameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return key;
}

const TDCFieldInfo* TDCPropList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  // A map iterator moves one step at a time, so a lookup by index takes index steps. The order is
  // that of the upper-case keys.
  auto it = fields_.begin();
  std::advance(it, index);
  return it->second.get();
}

const TDCFieldInfo* TDCPropList::Find(std::string_view name) const {
  auto it = fields_.find(FieldNameKey(name));
  return it == fields_.end() ? nullptr : it->second.get();
}

bool TDCPropList::Add(std::unique_ptr<TDCFieldInfo> field) {
  if (!field) return false;
  std::string key = FieldNameKey(field->Name());
  // emplace adds nothing when the key already exists, and its flag reports which case happened.
  return fields_.emplace(std::move(key), std::move(field)).second;
}

bool TDCPropList::Remove(std::string_view name) {
  return fields_.erase(FieldNameKey(name)) > 0;
}

TDCPropRegistry& TDCPropRegistry::Instance() {
  // Built on first use rather than at static initialisation, so registrations from other
  // libraries' initialisers never run before it exists.
  static TDCPropRegistry registry;
  // This function-local static is initialised by the lambda on the first call, so the defaults are
  // added once, before any caller receives the registry.
  static const bool defaults_registered = [] {
    TDCPropList& list = registry.ListOf(typeid(TDataContainer));
    for (const DefaultField& f : kDefaultFields) {
      // The Boolean field gets the "Off" and "On" texts; every other field gets a plain field info
      // of its kind.
      if (f.kind == TValueKind::Boolean)
        list.Add(std::make_unique<TDCBoolFieldInfo>(std::string(f.name), f.key,
                                                    std::string(kDefaultFalseText),
                                                    std::string(kDefaultTrueText)));
      else
        list.Add(std::make_unique<TDCFieldInfo>(std::string(f.name), f.kind, f.key));
    }
    return true;
  }();
  (void)defaults_registered;
  return registry;
}

const TDCPropList* TDCPropRegistry::Find(TContainerClass container_class) const {
  // This is a linear search over the classes in the order they were first used.
  for (const auto& list : lists_)
    if (list->ContainerClass() == container_class) return list.get();
  return nullptr;
}

TDCPropList& TDCPropRegistry::ListOf(TContainerClass container_class) {
  for (auto& list : lists_)
    if (list->ContainerClass() == container_class) return *list;
  // Lists are held by unique_ptr, so references handed out earlier stay valid when the vector
  // grows.
  lists_.push_back(std::make_unique<TDCPropList>(container_class));
  return *lists_.back();
}

void RegisterField(TContainerClass container_class, std::string name, int32_t key,
                   TValueKind kind) {
  Replace(container_class, std::make_unique<TDCFieldInfo>(std::move(name), kind, key));
}

void RegisterBoolField(TContainerClass container_class, std::string name, int32_t key,
                       std::string false_text, std::string true_text) {
  Replace(container_class, std::make_unique<TDCBoolFieldInfo>(
                               std::move(name), key, std::move(false_text), std::move(true_text)));
}

}  // namespace quillon
