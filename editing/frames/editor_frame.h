#pragma once
// The editing model every page of the console shares. A page receives the object it edits
// (SetObject), tells whether it holds changes (IsModified), checks them (Validate), stores them
// (Apply) or drops them (Revert), and answers the main window whether it may be left now
// (CanLeave), which may ask "Save changes?" and may apply.
//
// These classes hold no widgets. A page with controls derives from one of them (the Qt pages of
// editing/frames_qt do) and overrides the hooks that touch its controls; everything else is
// tested without a screen.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editing/frames/history.h"

namespace quillon {

class TDomain;
class TRefObject;

// What a page may ask of the window that shows it.
class IEditorDispatcher {
 public:
  virtual ~IEditorDispatcher() = default;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  // Opens the place a link text names (for example a user's address).
  virtual void GotoLink(std::u16string_view text) = 0;
};

// The main window's side for its pages: the history and the tree of domains.
class IMainDispatcher : public IEditorDispatcher {
 public:
  virtual void DomainAdded(TDomain* domain) = 0;
  virtual void DomainDeleted(std::string_view name) = 0;
  virtual void DomainRenamed(std::string_view old_name, std::string_view new_name) = 0;
};

class TEditorFrame {
 public:
  TEditorFrame() = default;
  TEditorFrame(const TEditorFrame&) = delete;
  TEditorFrame& operator=(const TEditorFrame&) = delete;
  virtual ~TEditorFrame() = default;

  // Whether the page holds changes not yet applied.
  virtual bool IsModified() = 0;
  // Show the given object (a record set, one record, or nothing); the caller keeps it alive
  // while the page shows it.
  virtual void SetObject(TRefObject* object) = 0;
  // Store the changes; false when something was refused, which stays modified.
  virtual bool Apply() = 0;
  // Drop the changes and show the stored state again.
  virtual void Revert() = 0;
  // Whether the page may be left now; may ask the administrator and may apply.
  virtual bool CanLeave() = 0;
  // Whether another record can be taken up without a question.
  virtual bool IsSettled() = 0;
  // Checks the entered data; with show_errors the page shows its own messages and puts the
  // focus on the offending field.
  virtual bool Validate(bool show_errors) = 0;
};

// The commands of a page's toolbar and action list. Stop ends the loading of a long list.
enum class TPageAction { Back, Forward, Refresh, Apply, Revert, Add, Edit, Delete, Stop };

// A page shown by the main window: it remembers the object it edits (not owned) and the window's
// dispatcher, and keeps the enabled state of its commands, which its view mirrors.
class TMainEditorFrame : public TEditorFrame {
 public:
  void SetHost(IMainDispatcher* host) { host_ = host; }
  IMainDispatcher* Host() const { return host_; }
  TRefObject* Object() const { return object_; }

  // Remembers the object.
  void SetObject(TRefObject* object) override;
  // Not modified: yes. Otherwise "Save changes?" (or Yes at once with "no confirmations" on):
  // Cancel stays; No leaves and the changes are dropped with the page; Yes validates with
  // messages and applies, and leaves only when both succeed.
  bool CanLeave() override;

  // A new anchor for the position inside the page, or none; the caller owns it.
  virtual std::unique_ptr<TAnchor> GetAnchor();
  // Moves to the position an anchor describes; nothing in the base.
  virtual void GotoAnchor(const TAnchor* anchor);

  // The commands this page has, in toolbar order. Back, Forward and Refresh are for pages that
  // show their toolbar.
  virtual std::vector<TPageAction> Actions() const;
  // Whether the page shows its toolbar (Back, Forward, Refresh and its own commands); list pages
  // do.
  virtual bool ShowsToolbar() const { return false; }
  bool ActionEnabled(TPageAction action) const;
  void SetActionEnabled(TPageAction action, bool enabled);
  // Runs a command: Back and Forward go to the host; Apply and Revert call the operations;
  // Refresh reads the object again once the page may be left. A disabled command does nothing.
  virtual void Execute(TPageAction action);

 protected:
  // Tells the view that a command's enabled state changed; nothing in the base.
  virtual void ActionStateChanged(TPageAction action);

 private:
  static constexpr int kActionCount = static_cast<int>(TPageAction::Stop) + 1;
  IMainDispatcher* host_ = nullptr;
  TRefObject* object_ = nullptr;
  bool enabled_[kActionCount] = {true, true, true, true, true, true, true, true, true};
};

// A static text page: nothing to change, always left without a question.
class TDescriptionEditorFrame : public TMainEditorFrame {
 public:
  bool IsModified() override { return false; }
  void SetObject(TRefObject*) override {}
  bool Apply() override { return true; }
  void Revert() override {}
  bool CanLeave() override { return true; }
  bool IsSettled() override { return true; }
  bool Validate(bool) override { return true; }
  std::vector<TPageAction> Actions() const override { return {}; }
};

}  // namespace quillon
