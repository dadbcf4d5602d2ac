#pragma once
// What the tests of the service option pages share: a connection to a demo server folder in
// exclusive mode or, through the stand-in server program, in remote mode; and the rows of a
// page's table as its controls show them.

#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pages/service_options/option_rows.h"
#include "testsupport/qt/mode_fixture.h"

namespace quillon::pages::service::testing {

using quillon::testing::TMode;

inline std::string ModeName(const ::testing::TestParamInfo<TMode>& info) {
  return info.param == TMode::kExclusive ? "Exclusive" : "Remote";
}

// A demo server folder opened in the mode of the test's parameter.
class ModeTest : public quillon::testing::ModeFixture, public ::testing::WithParamInterface<TMode> {
 protected:
  void SetUp() override {
    ModeFixture::SetUp();
    Connect(GetParam());
  }

  // Every key of the sections at once (one read per section, not one per key), by section and key.
  std::map<std::pair<std::string, std::string>, std::string> StoredSections(
      const std::vector<std::string>& sections) {
    std::map<std::pair<std::string, std::string>, std::string> values;
    TRefHolder<TOptions> options = Options();
    for (const std::string& section : sections) {
      for (const std::string& line : options->ReadSectionValues(section)) {
        const size_t equals = line.find('=');
        values[{section, line.substr(0, equals)}] =
            equals == std::string::npos ? "" : line.substr(equals + 1);
      }
    }
    return values;
  }
};

// What a row's control shows, as text: an edit's text, "1" or "0" for a button, a drop-down
// list's item index.
std::u16string Shown(const QWidget* control);
// Gives the control what the administrator would enter for the text.
void Enter(QWidget* control, const std::u16string& text);
// What the row's control shows for the stored text.
std::u16string ShownOfStored(const TOptionRow& row, const std::string& stored);
// The row's default as stored text.
std::string StoredDefault(const TOptionRow& row);

// A value unlike the row's default: what the control is given, and the stored text it becomes.
struct TChange {
  std::u16string shown;
  std::string stored;
};
TChange ChangeOf(const TOptionRow& row);

// The control named after the key (the first one when several are).
QWidget* ControlOf(QWidget& page, const std::string& key);

}  // namespace quillon::pages::service::testing
