// Every test of this program loads the curve and hash library built with it.

#include <cstdlib>

namespace {

const bool kLib4145PathSet = [] {
  setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
  return true;
}();

}  // namespace
