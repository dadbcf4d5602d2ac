#pragma once
// The option pages of this area keep their keys as tables: one row per control, giving its
// caption, the key it is bound to, how it stores the value, the default when the key is absent,
// and where the control goes on the page. A page creates and binds its controls from its table
// in one loop, and its tests walk the same table.

#include <QFormLayout>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "editing/frames/control_link.h"

class QWidget;

namespace quillon {
class TQtOptionsPage;
}

namespace quillon::pages::service {

using TConvertFunction = TLinkValue (*)(const TLinkValue&, TConvertDirection);

struct TOptionRow {
  // The label of an edit or drop-down list, or the text of a check box or radio button.
  std::string caption;
  std::string section;
  std::string key;
  // Text, Integer (a digits-only edit), Check, Radio or ComboIndex.
  TLinkKind kind = TLinkKind::Text;
  // The default of an Integer or ComboIndex row; 0 or 1 for Check and Radio.
  int32_t number = 0;
  // The default of a Text row.
  std::string text;
  TConvertFunction converter = nullptr;
  // The items of a ComboIndex row.
  std::vector<std::string> items;
  // Where the page puts the control (its own numbering of boxes and tabs).
  int place = 0;
  // The enabling group of the control and its label (see EnableTagged); 0 for none.
  int tag = 0;
};

// Rows of each kind.
TOptionRow TextRow(std::string caption, std::string section, std::string key,
                   std::string default_value, int place, int tag = 0,
                   TConvertFunction converter = nullptr);
TOptionRow NumberRow(std::string caption, std::string section, std::string key,
                     int32_t default_value, int place, int tag = 0,
                     TConvertFunction converter = nullptr);
TOptionRow CheckRow(std::string caption, std::string section, std::string key, bool default_value,
                    int place, int tag = 0);
TOptionRow RadioRow(std::string caption, std::string section, std::string key, bool default_value,
                    int place, int tag = 0);
TOptionRow ComboRow(std::string caption, std::string section, std::string key,
                    int32_t default_value, std::vector<std::string> items, int place, int tag = 0);

// The row's default as the link keeps it.
TLinkValue RowDefault(const TOptionRow& row);

// The control of a row, named after its key, and its label (nullptr for a button).
struct TRowControl {
  QWidget* control = nullptr;
  QWidget* label = nullptr;
  // Enables or disables the control together with its label.
  void SetEnabled(bool enabled) const;
};
using TRowControls = std::vector<TRowControl>;

// Creates each row's control in the form layout of its place and binds it to its key. Check
// boxes and radio buttons run on_change when clicked, drop-down lists when their item changes
// (also on a load), so the page's enabling logic follows.
TRowControls BindRows(TQtOptionsPage& page, std::span<const TOptionRow> rows,
                      const std::function<QFormLayout*(int place)>& form_of,
                      const std::function<void()>& on_change);

}  // namespace quillon::pages::service
