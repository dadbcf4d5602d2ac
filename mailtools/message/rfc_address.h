#pragma once
// Addresses of the "From", "To", "Cc" and similar fields: a display name, a source route, the
// local part and domain of the mailbox, and the comments written around it.

#include <string>
#include <vector>

#include "mailtools/message/rfc_token.h"

namespace quillon {

struct TRFCAddress {
  std::string display_name;
  std::string route;
  std::string local_part;
  std::string domain;
  std::string comments;

  // "local@domain", or the local part alone.
  std::string Mailbox() const;
  bool operator==(const TRFCAddress&) const = default;
};

// Reads one address from index up to the next special "," or ";" and sets index after that
// terminator. False when the address has no display name, local part or domain (nothing to
// keep); address is filled either way.
bool RfcParseAddress(const TRFCTokenList& tokens, int& index, TRFCAddress& address);

// Appends every address from index to the end of the list.
void RfcParseAddressList(const TRFCTokenList& tokens, int index, std::vector<TRFCAddress>& out);

}  // namespace quillon
