#pragma once
// The application object of a widget test program.

namespace quillon::testing {

// Makes the application object on the first call; it is deleted after the last test.
void EnsureApplication();

}  // namespace quillon::testing
