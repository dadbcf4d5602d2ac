#pragma once
// The program body of tellwin, for its main() and for the tests that run the real program with
// its window driven from inside.

#include <functional>

namespace quillon::shell {

class TShellWindow;

// Called once the main window is shown, before the event loop runs.
using TWindowShown = std::function<void(TShellWindow& window)>;

// The whole run: settings, command line, login, the window (or a screenshot, or the start-up
// path) and the shut-down; the exit status. Creates the application object, so it runs once
// per process.
int RunTellwin(int argc, char** argv, const TWindowShown& shown = {});

}  // namespace quillon::shell
