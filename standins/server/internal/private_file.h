#pragma once
// Files the server writes whole: a temporary file beside the target, given its mode before any
// byte is written and renamed over the target, so that no reader ever sees a partial file and a
// secret never sits in a file others may read.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace quillon::server {

// Throws std::runtime_error naming the file when it cannot be written.
void WriteFileWithMode(const std::string& path, std::string_view content, mode_t mode);

}  // namespace quillon::server
