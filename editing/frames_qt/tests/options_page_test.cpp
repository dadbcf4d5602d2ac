// An option page with real widgets bound to the option store: a round trip through every kind of
// widget, the enabling logic after a load, the page's commands with their shortcuts, and keyboard
// navigation through the page.
#include "editing/frames_qt/options_page.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTimeEdit>

#include "editing/frames_qt/tests/widget_fixture.h"
#include "testsupport/option_store_fixture.h"

namespace quillon::testing {
namespace {

// Host and timeout carry this tag, so EnableTagged(kRelayTag, ...) switches both together; mode
// and the other controls stay enabled.
constexpr int kRelayTag = 1;

// A relay page: the check box enables the controls tagged as relay controls.
class RelayOptionsPage : public TQtOptionsPage {
 public:
  // Builds the controls into a form on the page's layout, then binds each to a key of section
  // "Relay" with its default.
  explicit RelayOptionsPage(TRefHolder<TOptions> options) : TQtOptionsPage(std::move(options)) {
    auto* form = new QFormLayout;
    PageLayout()->addLayout(form);
    use_relay = new QCheckBox(QStringLiteral("&Use relay"), this);
    host = new QLineEdit(this);
    timeout = new QLineEdit(this);
    mode = new QComboBox(this);
    // The item's position is the stored Mode value: "2" selects "DNS".
    mode->addItems({QStringLiteral("Direct"), QStringLiteral("Smart host"), QStringLiteral("DNS")});
    level = new QSlider(Qt::Horizontal, this);
    level->setRange(0, 10);
    secure = new QRadioButton(QStringLiteral("TLS"), this);
    plain = new QRadioButton(QStringLiteral("Plain"), this);
    // The auth buttons sit in a group, while secure and plain share only their parent. As Qt radio
    // buttons they are auto-exclusive, so clicking plain unchecks secure, and the round trip
    // stores "Secure" as "0".
    auth = new QButtonGroup(this);
    for (const char* name : {"None", "Login", "CRAM-MD5"}) {
      auto* button = new QRadioButton(QString::fromLatin1(name), this);
      auth->addButton(button);
      auth_buttons.push_back(button);
    }
    since = new QDateEdit(this);
    at = new QTimeEdit(this);
    // Seconds are shown, so that "13:45:10" comes back whole.
    at->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    form->addRow(use_relay);
    form->addRow(QStringLiteral("Host"), host);
    form->addRow(QStringLiteral("Time-out (s)"), timeout);
    form->addRow(QStringLiteral("Mode"), mode);
    form->addRow(QStringLiteral("Level"), level);
    form->addRow(secure, plain);
    for (QAbstractButton* b : auth_buttons) form->addRow(b);
    form->addRow(QStringLiteral("Since"), since);
    form->addRow(QStringLiteral("At"), at);
    for (QWidget* w : {static_cast<QWidget*>(host), static_cast<QWidget*>(timeout)}) {
      SetWidgetTag(w, kRelayTag);
    }

    // The second test requires this to run after every load, not only when the box changes.
    BindCheck(use_relay, TLinkKind::Check, "Relay", "UseRelay", false,
              [this] { EnableTagged(kRelayTag, use_relay->isChecked()); });
    // Per the first test, a stored "xn--bcher-kva.example" is shown as "bücher.example", and typed
    // text is stored back in the stored form.
    BindEdit(host, TLinkKind::Text, "Relay", "Host", std::string(), HostConverter);
    // Stored in milliseconds, shown in seconds: a stored 5000 shows "5", and a typed "7" stores
    // "7000".
    BindEdit(timeout, TLinkKind::Integer, "Relay", "Timeout", 30000, MsToSeconds);
    BindCombo(mode, "Relay", "Mode", 0);
    BindSlider(level, "Relay", "Level", 5);
    // Only secure is bound; plain only switches it off.
    BindCheck(secure, TLinkKind::Radio, "Relay", "Secure", false);
    // The stored value is the checked button's position in the group: "1" checks the second
    // button.
    BindRadioGroup(auth, "Relay", "Auth", 0);
    BindDateTime(since, TLinkKind::Date, "Relay", "Since", 0.0);
    BindDateTime(at, TLinkKind::Time, "Relay", "At", 0.0);
  }

  QCheckBox* use_relay;
  QLineEdit* host;
  QLineEdit* timeout;
  QComboBox* mode;
  QSlider* level;
  QRadioButton* secure;
  QRadioButton* plain;
  QButtonGroup* auth;
  std::vector<QAbstractButton*> auth_buttons;
  QDateEdit* since;
  QTimeEdit* at;
};

class OptionsPageTest : public OptionStoreTest {
 protected:
  // The application must exist before any widget is made.
  OptionsPageTest() { EnsureApplication(); }
  void TearDown() override {
    // The page holds the store's options, so it goes before the store fixture's teardown.
    page_.reset();
    OptionStoreTest::TearDown();
  }
  RelayOptionsPage& Open() {
    // Tests read widgets right after Open, so stored values must be shown by the time it returns.
    page_ = std::make_unique<RelayOptionsPage>(Options());
    page_->SetObject(nullptr);
    // Shortcuts reach the page only while its window is active.
    EXPECT_TRUE(ShowActive(*page_));
    return *page_;
  }
  // Clicks a check box or radio button on its indicator, at the left of the button.
  static void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->height() / 2, button->height() / 2));
  }
  // Replaces an edit's text as the administrator does.
  static void Retype(QLineEdit* edit, const QString& text) {
    // Selecting all makes the first typed key replace the old text.
    edit->setFocus();
    edit->selectAll();
    // Typed one key at a time; letters beyond ASCII come as text of a key without a code.
    for (QChar ch : text) {
      // '7' is sent as Qt::Key_7 and 'a' as Qt::Key_A, with the character itself as the event's
      // text.
      QTest::sendKeyEvent(QTest::Click, edit,
                          ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown,
                          QString(ch), Qt::NoModifier);
    }
  }

  std::unique_ptr<RelayOptionsPage> page_;
};

TEST_F(OptionsPageTest, EveryWidgetShowsItsKeyAndWritesItBack) {
  for (auto [key, value] :
       std::initializer_list<std::pair<const char*, const char*>>{{"UseRelay", "1"},
                                                                  {"Host", "xn--bcher-kva.example"},
                                                                  {"Timeout", "5000"},
                                                                  {"Mode", "2"},
                                                                  {"Level", "7"},
                                                                  {"Secure", "1"},
                                                                  {"Auth", "1"},
                                                                  {"Since", "2024-02-29"},
                                                                  {"At", "13:45:10"}}) {
    // Every value is stored as text before the page opens.
    Put("Relay", key, value);
  }
  RelayOptionsPage& page = Open();
  EXPECT_TRUE(page.use_relay->isChecked());
  EXPECT_EQ(page.host->text(), QStringLiteral("bücher.example"));
  EXPECT_EQ(page.timeout->text(), QStringLiteral("5"));
  EXPECT_EQ(page.mode->currentIndex(), 2);
  EXPECT_EQ(page.level->value(), 7);
  EXPECT_TRUE(page.secure->isChecked());
  EXPECT_EQ(page.auth->checkedButton(), page.auth_buttons[1]);
  EXPECT_EQ(page.since->date(), QDate(2024, 2, 29));
  EXPECT_EQ(page.at->time(), QTime(13, 45, 10));
  // Showing loaded values does not count as a change.
  EXPECT_FALSE(page.IsModified());

  // Each step below changes one bound key.
  Retype(page.timeout, QStringLiteral("7"));
  Retype(page.host, QStringLiteral("relay.bücher.example"));
  page.mode->setFocus();
  // Moves from the third item to the second, hence the stored "1".
  QTest::keyClick(page.mode, Qt::Key_Up);
  page.level->setFocus();
  // Moves from 7 to 6.
  QTest::keyClick(page.level, Qt::Key_Left);
  Click(page.plain);
  Click(page.auth_buttons[2]);
  page.since->setDate(QDate(2025, 1, 31));
  page.at->setTime(QTime(6, 5, 4));
  // Done last: host and timeout are disabled by it, yet the values typed into them before are
  // still applied.
  Click(page.use_relay);
  EXPECT_TRUE(page.IsModified());

  // Applying writes every binding and clears the modified flag.
  Press(page, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_FALSE(page.IsModified());
  const std::pair<const char*, const char*> expected[] = {
      {"UseRelay", "0"},   {"Host", "relay.xn--bcher-kva.example"},
      {"Timeout", "7000"}, {"Mode", "1"},
      {"Level", "6"},      {"Secure", "0"},
      {"Auth", "2"},       {"Since", "2025-01-31"},
      {"At", "06:05:04"}};
  for (auto [key, value] : expected) EXPECT_EQ(Stored("Relay", key), value) << key;
}

TEST_F(OptionsPageTest, TheEnablingLogicRunsAfterEveryLoad) {
  // The check box is created unchecked and its dependants enabled; loading "0" changes no state,
  // so no signal fires, yet the dependants must end up disabled.
  Put("Relay", "UseRelay", "0");
  RelayOptionsPage& page = Open();
  EXPECT_FALSE(page.use_relay->isChecked());
  EXPECT_FALSE(page.host->isEnabled());
  EXPECT_FALSE(page.timeout->isEnabled());
  EXPECT_TRUE(page.mode->isEnabled());

  // The store changes behind the page, and the widgets follow only on Refresh.
  Put("Relay", "UseRelay", "1");
  Press(page, QKeySequence(Qt::Key_F5));
  EXPECT_TRUE(page.use_relay->isChecked());
  EXPECT_TRUE(page.host->isEnabled());

  // Unchecking disables the dependants; Revert reloads the stored "1" and enables them again.
  Click(page.use_relay);
  EXPECT_FALSE(page.timeout->isEnabled());
  Press(page, QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_TRUE(page.use_relay->isChecked());
  EXPECT_TRUE(page.timeout->isEnabled());
}

TEST_F(OptionsPageTest, ANumberEditTakesDigitsOnly) {
  QLineEdit edit;
  AcceptDigitsOnly(&edit);
  // Letters, blanks, the minus and the point are dropped, so only the digits reach the text.
  QTest::keyClicks(&edit, QStringLiteral("1a2 -3.4"));
  EXPECT_EQ(edit.text(), QStringLiteral("1234"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
  edit.selectAll();
  edit.insert(QStringLiteral("12x"));  // a paste with a letter is refused whole
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
}

TEST_F(OptionsPageTest, ThePagesCommandsRunFromTheirShortcuts) {
  Put("Relay", "Timeout", "5000");
  Put("Relay", "UseRelay", "1");
  RelayOptionsPage& page = Open();
  // The host counts the Back and Forward commands that reach it.
  CountingHost host;
  page.SetHost(&host);
  // Keys go to the focused control, so the shortcuts must work from inside the page.
  page.timeout->setFocus();

  struct Case {
    TPageAction action;
    const char* text;
    QKeySequence shortcut;
  } cases[] = {
      {TPageAction::Back, "Back", QKeySequence(Qt::ALT | Qt::Key_Left)},
      {TPageAction::Forward, "Forward", QKeySequence(Qt::ALT | Qt::Key_Right)},
      {TPageAction::Refresh, "Refresh", QKeySequence(Qt::Key_F5)},
      {TPageAction::Apply, "Apply", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {TPageAction::Revert, "Revert", QKeySequence(Qt::CTRL | Qt::Key_R)},
  };
  for (const Case& c : cases) {
    QAction* action = page.PageActions().Action(c.action);
    ASSERT_NE(action, nullptr) << c.text;
    EXPECT_EQ(action->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(action->shortcut(), c.shortcut) << c.text;
  }
  // Option pages have no Delete command.
  EXPECT_EQ(page.PageActions().Action(TPageAction::Delete), nullptr);
  EXPECT_FALSE(page.PageActions().Toolbar()->isVisibleTo(&page)) << "option pages hide it";

  Press(page, QKeySequence(Qt::ALT | Qt::Key_Left));
  Press(page, QKeySequence(Qt::ALT | Qt::Key_Right));
  Press(page, QKeySequence(Qt::ALT | Qt::Key_Right));
  EXPECT_EQ(host.backs, 1);
  EXPECT_EQ(host.forwards, 2);

  // Revert shows the stored 5000 again as "5". After another edit, Apply stores "9000", and a
  // stored 11000 comes back as "11" on Refresh.
  Retype(page.timeout, QStringLiteral("9"));
  Press(page, QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(page.timeout->text(), QStringLiteral("5"));
  Retype(page.timeout, QStringLiteral("9"));
  EXPECT_EQ(page.timeout->text(), QStringLiteral("9"));
  Press(page, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(Stored("Relay", "Timeout"), "9000");
  Put("Relay", "Timeout", "11000");
  Press(page, QKeySequence(Qt::Key_F5));
  EXPECT_EQ(page.timeout->text(), QStringLiteral("11"));
}

TEST_F(OptionsPageTest, TabReachesEveryBoundControlInLayoutOrder) {
  RelayOptionsPage& page = Open();
  // Enabled, so that every control takes the focus.
  page.use_relay->setChecked(true);
  // The box and the tagged controls are switched on directly, not through a click.
  page.EnableTagged(kRelayTag, true);
  page.use_relay->setFocus();
  const QList<QWidget*> order = {page.use_relay, page.host,   page.timeout,         page.mode,
                                 page.level,     page.secure, page.auth_buttons[0], page.since,
                                 page.at};
  QList<QWidget*> visited;
  // The 20 presses bound the loop if the focus cycles without reaching every control; it stops
  // early once all are visited.
  for (int i = 0; i < 20 && visited.size() < order.size(); ++i) {
    QWidget* focus = QApplication::focusWidget();
    // Unlisted widgets such as plain or the other auth buttons may take the focus on the way and
    // are skipped; each listed control is recorded on its first visit only.
    if (order.contains(focus) && !visited.contains(focus)) visited.push_back(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(visited, order);
}

}  // namespace
}  // namespace quillon::testing
