// Every details panel of the area, on each of its tabs: no two controls shown together answer
// the same Alt key.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <map>

#include "pages/jobs/etrn_atrn_page.h"
#include "pages/jobs/remote_pop_page.h"
#include "pages/jobs/schedules_page.h"
#include "pages/jobs/tests/jobs_fixture.h"

namespace quillon::pages {
namespace {

using testing::JobsPageFixture;

// The Alt key of a caption ("&&" is a plain ampersand), or 0.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return QChar();
}

// The captions shown in the panel now, by their Alt key.
std::multimap<QChar, QString> ShownMnemonics(QWidget& panel) {
  std::multimap<QChar, QString> keys;
  auto add = [&](const QString& text) {
    if (const QChar key = Mnemonic(text); !key.isNull()) keys.emplace(key, text);
  };
  for (QLabel* label : panel.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&panel)) add(label->text());
  }
  for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&panel)) add(button->text());
  }
  for (QTabWidget* tabs : panel.findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
  }
  return keys;
}

void ExpectUniqueOnEveryTab(QWidget& panel) {
  auto* tabs = panel.findChild<QTabWidget*>();
  const int pages = tabs != nullptr ? tabs->count() : 1;
  for (int page = 0; page < pages; ++page) {
    if (tabs != nullptr) tabs->setCurrentIndex(page);
    const std::multimap<QChar, QString> keys = ShownMnemonics(panel);
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      if (keys.count(it->first) > 1)
        ADD_FAILURE() << "tab " << page << ": '" << it->second.toStdString() << "' shares Alt+"
                      << QString(it->first).toStdString();
    }
  }
}

TEST_F(JobsPageFixture, NoTwoShownControlsShareAnAltKey) {
  ExpectUniqueOnEveryTab(Show<TSchedulesPage>(shell::TPageKind::kSchedules).DetailsPanel());
  ExpectUniqueOnEveryTab(Show<TEtrnAtrnPage>(shell::TPageKind::kEtrnAtrn).DetailsPanel());
  ExpectUniqueOnEveryTab(Show<TRemotePopPage>(shell::TPageKind::kRemotePop).DetailsPanel());
}

}  // namespace
}  // namespace quillon::pages
