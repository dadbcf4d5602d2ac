#pragma once
// A static description page: a top panel with a centred text and, below it, bold names each
// followed by its description.

#include <QLabel>
#include <QString>

#include "editing/frames/editor_frame.h"
#include "editing/frames_qt/qt_page.h"

namespace quillon {

class TQtDescriptionPage : public TQtPage<TDescriptionEditorFrame> {
 public:
  explicit TQtDescriptionPage(QWidget* parent = nullptr);

  // The centred text of the top panel (several lines allowed).
  void SetTopText(const QString& text);
  // One entry below the top panel: the name in bold, then its description.
  void AddEntry(const QString& name, const QString& description);
  // Where a subclass adds further widgets (below the entries).
  QWidget* ClientPanel() const { return client_; }

 private:
  QLabel* top_text_;
  QWidget* client_;
};

}  // namespace quillon
