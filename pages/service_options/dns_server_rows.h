#pragma once
// The rows of the DNS server list dialog without its widgets: each row an address and the result
// of its last test, filled from the option's text and joined back into it, with the list's edits.

#include <string>
#include <string_view>
#include <vector>

namespace quillon::pages::service {

struct TDnsServerRow {
  std::string address;
  std::string result;
};

class TDnsServerRows {
 public:
  // Every entry between blanks or semicolons becomes a row with no result.
  void Fill(std::string_view text);
  // The addresses joined with ";" in list order.
  std::string Text() const;

  const std::vector<TDnsServerRow>& Rows() const { return rows_; }
  std::vector<std::string> Addresses() const;

  // Each returns the row to select afterwards (-1: none).
  int Add(std::string address);
  // The row gets the address and loses its result.
  int Replace(int row, std::string address);
  // The row now at the index, or the last row.
  int Delete(int row);
  // The first row does not move up, nor the last one down; the row keeps its result.
  int MoveUp(int row);
  int MoveDown(int row);

  void SetResult(size_t row, std::string result);

 private:
  bool Valid(int row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }
  std::vector<TDnsServerRow> rows_;
};

}  // namespace quillon::pages::service
