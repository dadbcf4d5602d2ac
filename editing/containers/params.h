#pragma once
// An ordered list of (name, value) text pairs; names may repeat.

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TParams {
 public:
  void Assign(const TParams& other);
  void Add(std::string_view name, std::string_view value);
  void Clear();
  int Count() const { return static_cast<int>(names_.size()); }
  // "" for an index out of range.
  std::string Name(int index) const;
  std::string Value(int index) const;

  friend bool operator==(const TParams&, const TParams&) = default;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> values_;
};

}  // namespace quillon
