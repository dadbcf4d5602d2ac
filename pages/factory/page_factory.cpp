#include "pages/factory/page_factory.h"

#include <iterator>

// One include per area; keep a line between the entries.

namespace quillon::pages {

namespace {

TMadePage NoArea(const shell::TConfigNode&, TPageContext&, QWidget*) {
  return {};
}

// One maker per area; keep a line between the entries.
constexpr TAreaPageMaker kAreas[] = {
    NoArea,

};

}  // namespace

TMadePage MakeNodePage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  for (TAreaPageMaker make : kAreas) {
    TMadePage made = make(node, context, parent);
    if (made.frame != nullptr) return made;
  }
  return {};
}

}  // namespace quillon::pages
