#pragma once
// An option page: each of its controls is bound to one key of the server's option store by a
// TControlLink. Loading reads every key inside one read operation of the option set and shows
// the values; the page is modified when a control shows something else than was read; Apply
// writes every link inside one write operation, whose end commits the changes to the server.
//
// Deriving: create the controls, then bind each with AddLink (in the constructor). Keys that no
// link can show (lists kept in several keys, for example) are read and written in SyncExtra,
// which runs after loading and storing and before every modification check; ExtraModified tells
// whether they changed.

#include <memory>
#include <string>
#include <vector>

#include "editing/frames/control_link.h"
#include "editing/frames/editor_frame.h"
#include "model/custom_set.h"
#include "model/options.h"

namespace quillon {

class TOptionsEditorFrame : public TMainEditorFrame {
 public:
  // The page keeps the option set (nullptr: a page with nothing to load or store) until it is
  // destroyed.
  explicit TOptionsEditorFrame(TRefHolder<TOptions> options);

  // Binds a control to a key. The control is not owned and must outlive the page.
  TControlLink& AddLink(IControlAdapter* control, TLinkKind kind, std::string section,
                        std::string key, TLinkValue default_value, TLinkConverter converter = {});
  const std::vector<std::unique_ptr<TControlLink>>& Links() const { return links_; }
  TOptions* Options() const { return options_.get(); }

  // Reads every key (when there is an option set) and shows the values; the object is not used.
  void SetObject(TRefObject* object) override;
  bool IsModified() override;
  // Writes every link and the extra keys; false when the store refused a key, which stays
  // modified.
  bool Apply() override;
  // Shows the values last read or stored again.
  void Revert() override;
  bool IsSettled() override { return Validate(false); }
  bool Validate(bool) override { return true; }

  void LoadValues();
  bool StoreValues();
  void ValuesToControls();
  void ControlsToValues();

 protected:
  // Reads and writes the keys no link holds; nothing in the base.
  virtual void SyncExtra() {}
  virtual bool ExtraModified() { return false; }

 private:
  TRefHolder<TOptions> options_;
  std::vector<std::unique_ptr<TControlLink>> links_;
};

}  // namespace quillon
