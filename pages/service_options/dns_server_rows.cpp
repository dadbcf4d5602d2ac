/*
 * Keeps the DNS list dialog's rows as address and result pairs, parsing and joining the text
 * through the dns list split and join functions. Each edit returns the row to select afterwards,
 * and an invalid row index leaves the rows alone and comes back unchanged.
 */
#include "pages/service_options/dns_server_rows.h"

#include <utility>

#include "dns/dns_list.h"

namespace quillon::pages::service {

void TDnsServerRows::Fill(std::string_view text) {
  rows_.clear();
  for (std::string& address : dns::SplitDnsList(text)) rows_.push_back({std::move(address), {}});
}

std::string TDnsServerRows::Text() const {
  return dns::JoinDnsList(Addresses());
}

std::vector<std::string> TDnsServerRows::Addresses() const {
  std::vector<std::string> addresses;
  for (const TDnsServerRow& row : rows_) addresses.push_back(row.address);
  return addresses;
}

int TDnsServerRows::Add(std::string address) {
  rows_.push_back({std::move(address), {}});
  return static_cast<int>(rows_.size()) - 1;
}

int TDnsServerRows::Replace(int row, std::string address) {
  if (!Valid(row)) return row;
  rows_[static_cast<size_t>(row)] = {std::move(address), {}};
  return row;
}

int TDnsServerRows::Delete(int row) {
  if (!Valid(row)) return row;
  rows_.erase(rows_.begin() + row);
  if (rows_.empty()) return -1;
  // With three rows, deleting row 2 returns 1, the new last row; deleting row 0 returns 0.
  return row < static_cast<int>(rows_.size()) ? row : static_cast<int>(rows_.size()) - 1;
}

int TDnsServerRows::MoveUp(int row) {
  if (!Valid(row) || row == 0) return row;
  std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row) - 1]);
  return row - 1;
}

int TDnsServerRows::MoveDown(int row) {
  // Valid(row + 1) keeps the last row in place.
  if (!Valid(row) || !Valid(row + 1)) return row;
  std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(row) + 1]);
  return row + 1;
}

void TDnsServerRows::SetResult(size_t row, std::string result) {
  // A row index past the end is ignored.
  if (row < rows_.size()) rows_[row].result = std::move(result);
}

}  // namespace quillon::pages::service
