// tellwin-gallery: shows the parts of the console's editing framework over a server folder made
// by tellwin-demo, opened in exclusive mode: the users of one domain in a list page with its
// details panel, an option page bound to three keys, and the rating meter.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/driver_hooks.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/containers/name_coding.h"
#include "editing/frames_qt/message_box_confirmations.h"
#include "model/registry_sets.h"
#include "platform/codepage.h"
#include "tools/tellwin-gallery/gallery_window.h"

// The font library's caches live until the process ends by its design.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this list and ignores leaks reported in libfontconfig.
  return "leak:libfontconfig\n";
}

namespace {

using namespace quillon;

// Printed to standard output for --help, and after the reason on a usage error.
const char kUsage[] =
    "Usage: tellwin-gallery DIR [options]\n"
    "Shows the console's editing framework over the server folder DIR (made by tellwin-demo),\n"
    "opened in exclusive mode: the users of a domain, a user's details, an option page bound\n"
    "to three keys and the rating meter.\n"
    "\n"
    "Options:\n"
    "  --domain NAME        the domain whose users are shown (default: the first)\n"
    "  --screenshot FILE    write a PNG of the window once everything is read, and exit\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the folder or the picture fails, 2 on a usage error.\n";

// A function-local static, so driver errors can be collected from the first hook call until Fail
// prints them.
std::vector<std::string>& Errors() {
  static std::vector<std::string> lines;
  return lines;
}

// Driver error hook: copies each text into the list.
void OnError(const char* text) {
  Errors().push_back(text);
}

// Prints the reason, then each collected driver error indented, and returns exit status 1.
int Fail(const std::string& text) {
  std::fprintf(stderr, "tellwin-gallery: %s\n", text.c_str());
  for (const std::string& line : Errors()) std::fprintf(stderr, "  %s\n", line.c_str());
  return 1;
}

struct TOptionsLine {
  std::string folder;
  std::string domain;
  std::string screenshot;
  bool help = false;
};

// False, with the reason, on a usage error.
bool ParseLine(int argc, char** argv, TOptionsLine& line, std::string& error) {
  // Help sets a flag but parsing goes on, so a bad argument later still counts as a usage error.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value; at the end of the line it records the error and
    // returns false.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--domain") {
      if (!value(line.domain)) return false;
    } else if (arg == "--screenshot") {
      if (!value(line.screenshot)) return false;
    } else if (arg.starts_with("-")) {
      error = "unknown option " + arg;
      return false;
    } else if (line.folder.empty()) {
      line.folder = arg;
    } else {
      error = "more than one folder given";
      return false;
    }
  }
  // Help alone needs no folder.
  if (!line.help && line.folder.empty()) error = "no server folder given";
  return error.empty();
}

// The domain of the name, or the first; nullptr when there is none.
TDomain* FindDomain(TDomains& domains, const std::string& name) {
  // read stays in scope across the lookup below.
  TReadOperation read(domains);
  if (!name.empty()) return domains.Find(name);
  return domains.Next(nullptr, false);
}

int Run(const TOptionsLine& line, QApplication& app) {
  // OpenServerFolder takes no path, so the folder has to be the current directory.
  if (::chdir(line.folder.c_str()) != 0) {
    return Fail("can't enter the server folder '" + line.folder + "': " + std::strerror(errno));
  }
  TDrivers drivers;
  if (!OpenServerFolder(drivers)) return Fail("can't open the server folder '" + line.folder + "'");
  // Disconnects on every return after the folder opened, including the failure returns and
  // exceptions.
  struct TDisconnect {
    TDrivers& drivers;
    ~TDisconnect() { drivers.Disconnect(); }
  } disconnect{drivers};

  TRefHolder<TDomains> domains(OpenDomains(drivers));
  if (!domains) return Fail("the folder has no domains");
  TRefHolder<TDomain> domain(FindDomain(*domains, line.domain));
  if (!domain) {
    return Fail(line.domain.empty() ? "the folder has no domains"
                                    : "no domain named '" + line.domain + "'");
  }
  TRefHolder<TUsers> users(domain->OpenUsers());
  if (!users) return Fail("can't open the users of " + domain->Name());
  TRefHolder<TOptions> options(OpenOptions(drivers));

  // The domain name is kept in ASCII host form and shown in Unicode.
  gallery::TGalleryWindow window(QString::fromStdU16String(HostToUnicode(domain->Name())),
                                 users.get(), std::move(options));
  // The confirmations are in effect for as long as Run is showing the window.
  TMessageBoxConfirmations confirmations(&window);
  TScopedConfirmations scope(&confirmations);
  window.show();

  int code = 0;
  // The picture is taken once the users page has read every user.
  QTimer shot;
  // Polls every 10 ms until the users page has finished reading.
  shot.setInterval(10);
  QObject::connect(&shot, &QTimer::timeout, &window, [&] {
    if (window.UsersPage().Loading()) return;
    shot.stop();
    const QImage picture = window.grab().toImage();
    // A failed save still exits the loop, now with status 1.
    if (!picture.save(QString::fromStdString(line.screenshot), "PNG")) {
      code = Fail("can't write the picture '" + line.screenshot + "'");
    }
    app.exit(code);
  });
  // Load is deferred until the event loop runs, so the window is already shown when the pages
  // read.
  QTimer::singleShot(0, &window, [&] {
    window.Load();
    if (!line.screenshot.empty()) shot.start();
  });
  const int loop = app.exec();
  // A failed picture gives 1; otherwise it is the loop's own result.
  return code != 0 ? code : loop;
}

}  // namespace

int main(int argc, char** argv) {
  TOptionsLine line;
  std::string error;
  if (!ParseLine(argc, argv, line, error)) {
    std::fprintf(stderr, "tellwin-gallery: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Created after parsing, so help and usage errors return before any Qt setup.
  QApplication app(argc, argv);
  // Routes driver errors to OnError, where Fail can print them.
  TScopedDriverHooks hooks(&OnError, nullptr);
  try {
    return Run(line, app);
  } catch (const std::exception& e) {
    // An exception ends the run with status 1 and prints any collected driver errors.
    return Fail(e.what());
  }
}
