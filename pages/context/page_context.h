#pragma once
// What every page of the console is made with: the connection the pages work through, its
// mode, the folders the console works on, and the window's dialogs. A page factory turns a
// node of the configuration tree into its page with this.

#include <string>

#include "editing/frames/editor_frame.h"
#include "model/custom_set.h"
#include "shell/command_line.h"
#include "shell/config_tree.h"

class QWidget;

namespace quillon {
class TDrivers;
}

namespace quillon::pages {

// Refused in exclusive mode: what needs a running server.
inline constexpr const char* kNotInExclusiveMode =
    "This function isn't supported in exclusive mode";

struct TPageContext {
  TDrivers& drivers;
  shell::TConnectionMode mode = shell::TConnectionMode::kLocal;
  // The server folder in local and exclusive mode (the console's working folder); empty in
  // remote mode, where files of the server machine cannot be named.
  std::string server_folder;

  bool Exclusive() const { return mode == shell::TConnectionMode::kExclusive; }
  bool Remote() const { return mode == shell::TConnectionMode::kRemote; }
};

// A page and the object it edits, which the window keeps alive while the page shows it and
// hands to the page's SetObject once the page is in place. A page with nothing to edit (an
// option page reads its own set) has no object.
struct TMadePage {
  TMadePage(TMainEditorFrame* page = nullptr) : frame(page) {}  // NOLINT: a bare page converts
  TMadePage(TMainEditorFrame* page, TRefObject* edited) : frame(page), object(edited) {}

  TMainEditorFrame* frame = nullptr;
  TRefHolder<TRefObject> object;
};

// Makes the page of one node, or nothing when the area does not know the node's page.
using TAreaPageMaker = TMadePage (*)(const shell::TConfigNode& node, TPageContext& context,
                                     QWidget* parent);

// Tells the administrator (through the confirmation service) that a command needs a running
// server; true when it does, so that the command stops (exclusive mode).
bool RefuseInExclusiveMode(const TPageContext& context);

}  // namespace quillon::pages
