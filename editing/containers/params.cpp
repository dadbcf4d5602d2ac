/*
 * Keeps names and values in two parallel vectors that Add, Clear and Assign always change
 * together, so index i names one pair.
 */
#include "editing/containers/params.h"

namespace quillon {

void TParams::Assign(const TParams& other) {
  if (&other == this) return;
  names_ = other.names_;
  values_ = other.values_;
}

void TParams::Add(std::string_view name, std::string_view value) {
  names_.emplace_back(name);
  values_.emplace_back(value);
}

void TParams::Clear() {
  names_.clear();
  values_.clear();
}

std::string TParams::Name(int index) const {
  return index >= 0 && index < Count() ? names_[static_cast<size_t>(index)] : std::string();
}

std::string TParams::Value(int index) const {
  return index >= 0 && index < Count() ? values_[static_cast<size_t>(index)] : std::string();
}

}  // namespace quillon
