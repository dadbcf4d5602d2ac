#pragma once
// A compile error: raised with its fixed text by the lexer, the parser and the code writer; the
// compiler adds the position and turns it into its result.

#include "foundation/error.h"

namespace quillon::sieve {

class TSieveError : public Error {
 public:
  using Error::Error;
};

}  // namespace quillon::sieve
