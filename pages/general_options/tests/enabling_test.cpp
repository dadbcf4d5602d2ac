// The enabling logic of the general option pages: after a load the dependent controls match the
// stored values, and a click on the controlling box or button updates them.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace quillon::pages {
namespace {

// Each value is put into the store as text, by section and key, before a page is opened.
struct TStored {
  const char* section;
  const char* key;
  const char* value;
};

// Each case names the page to open and the stored values, then lists the control keys that must be
// enabled or disabled after the load. Keys listed in neither are not checked.
struct EnablingCase {
  const char* name;
  TPageId page;
  std::vector<TStored> stored;
  std::vector<const char*> enabled;
  std::vector<const char*> disabled;
};

// Each case stores only the flags it turns on, because the loop below puts every listed key back
// to its default before the next case. Where a dependent flag is stored on but its controlling
// flag is off, the whole dependent group is disabled, including the dependent box itself. Examples
// are the time-stamp flags without Ackseal_Enabled, and the dial-up flags without DUN_Enabled.
const EnablingCase kCases[] = {
    {"bind address off", TPageId::kCommon, {}, {}, {"BindOutConnToIPStr"}},
    {"bind address on",
     TPageId::kCommon,
     {{"Common", "BindOutConnToIPEnabled", "1"}},
     {"BindOutConnToIPStr"},
     {}},
    {"ephemeral keying absent: on",
     TPageId::kSecurity,
     {},
     {"SSL_DH512FileName", "SSL_DH1024FileName", "SSL_DH2048FileName", "SSL_DH4096FileName"},
     {"ReplaceXMailerWith", "Ackseal_CertFileName", "Ackseal_KeyPassword",
      "Ackseal_TimestampEnabled", "Ackseal_SendToRecepients"}},
    {"ephemeral keying off, X-Mailer replaced",
     TPageId::kSecurity,
     {{"SSL", "SSL_UseEphemKeying", "0"}, {"Anonymity", "ReplaceXMailer", "1"}},
     {"ReplaceXMailerWith"},
     {"SSL_DH512FileName", "SSL_DH4096FileName"}},
    {"receipts without time-stamp",
     TPageId::kSecurity,
     {{"Ackseal", "Ackseal_Enabled", "1"}},
     {"Ackseal_CertFileName", "Ackseal_KeyFileName", "Ackseal_KeyPassword",
      "Ackseal_TimestampEnabled", "Ackseal_DiscardUnsignedMsg"},
     {"Ackseal_TimestampAlgorithm", "Ackseal_TimestampSrvURL",
      "Ackseal_TimestampHttpProxyEnabled"}},
    {"time-stamp needs receipts",
     TPageId::kSecurity,
     {{"Ackseal", "Ackseal_TimestampEnabled", "1"},
      {"Ackseal", "Ackseal_TimestampHttpProxyEnabled", "1"}},
     {},
     {"Ackseal_TimestampEnabled", "Ackseal_TimestampSrvURL", "Ackseal_TimestampHttpProxyHost"}},
    {"time-stamp without proxy",
     TPageId::kSecurity,
     {{"Ackseal", "Ackseal_Enabled", "1"}, {"Ackseal", "Ackseal_TimestampEnabled", "1"}},
     {"Ackseal_TimestampAlgorithm", "Ackseal_TimestampSrvURL", "Ackseal_TimestampHttpProxyEnabled"},
     {"Ackseal_TimestampHttpProxyHost", "Ackseal_TimestampHttpProxyPort",
      "Ackseal_TimestampHttpProxyAuthentication"}},
    {"proxy without authentication",
     TPageId::kSecurity,
     {{"Ackseal", "Ackseal_Enabled", "1"},
      {"Ackseal", "Ackseal_TimestampEnabled", "1"},
      {"Ackseal", "Ackseal_TimestampHttpProxyEnabled", "1"}},
     {"Ackseal_TimestampHttpProxyHost", "Ackseal_TimestampHttpProxyPort",
      "Ackseal_TimestampHttpProxyAuthentication"},
     {"Ackseal_TimestampHttpProxyUsername", "Ackseal_TimestampHttpProxyPassword"}},
    {"proxy with authentication",
     TPageId::kSecurity,
     {{"Ackseal", "Ackseal_Enabled", "1"},
      {"Ackseal", "Ackseal_TimestampEnabled", "1"},
      {"Ackseal", "Ackseal_TimestampHttpProxyEnabled", "1"},
      {"Ackseal", "Ackseal_TimestampHttpProxyAuthentication", "1"}},
     {"Ackseal_TimestampHttpProxyUsername", "Ackseal_TimestampHttpProxyPassword"},
     {}},
    {"local network",
     TPageId::kNetworking,
     {{"DUN", "DUN_UseSpecSettings", "1"}, {"DUN", "DUN_ConnOnMsgAddrCntEnabled", "1"}},
     {},
     {"DUN_ConnMode", "DUN_UseSpecSettings", "DUN_UserName", "DUN_DialPause",
      "DUN_ConnOnMsgAddrCnt", "DUN_DontCloseConnOnStop"}},
    {"dial-up without specific settings",
     TPageId::kNetworking,
     {{"DUN", "DUN_Enabled", "1"}},
     {"DUN_ConnMode", "DUN_UseSpecSettings", "DUN_DialRetries", "DUN_ConnOnWaitTimeEnabled"},
     {"DUN_UserName", "DUN_UserPass", "DUN_Domain", "DUN_ConnOnMsgAddrCnt"}},
    {"dial-up with specific settings",
     TPageId::kNetworking,
     {{"DUN", "DUN_Enabled", "1"},
      {"DUN", "DUN_UseSpecSettings", "1"},
      {"DUN", "DUN_ConnOnMsgAddrCntEnabled", "1"}},
     {"DUN_UserName", "DUN_UserPass", "DUN_Domain", "DUN_ConnOnMsgAddrCnt"},
     {}},
};

using EnablingTest = PageStoreTest;

TEST_F(EnablingTest, DependentControlsFollowTheLoadedValues) {
  for (const EnablingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The values are put before Open, so the page reads them on its first load.
    for (const TStored& s : c.stored) Put(s.section, s.key, s.value);
    auto page = Open(c.page);
    for (const char* key : c.enabled) EXPECT_TRUE(page->Control(key)->isEnabled()) << key;
    for (const char* key : c.disabled) EXPECT_FALSE(page->Control(key)->isEnabled()) << key;
    // The page is dropped before the store is reset, and the next case opens a fresh page over the
    // restored values.
    page.reset();
    // Back to the defaults for the next case (all flags off but ephemeral keying).
    for (const TStored& s : c.stored) {
      // Keys are written back instead of removed. Ephemeral keying, which is on when absent, is
      // written as "1" and every other flag as "0".
      Put(s.section, s.key, std::string_view(s.key) == "SSL_UseEphemKeying" ? "1" : "0");
    }
  }
}

TEST_F(EnablingTest, ClicksUpdateTheDependentControls) {
  auto security = Open(TPageId::kSecurity);
  auto click = [&](TTablePage& page, const char* key) {
    dynamic_cast<QAbstractButton*>(page.Control(key))->click();
  };
  // Receipts are off by default, so the time-stamp server URL starts disabled.
  EXPECT_FALSE(security->Control("Ackseal_TimestampSrvURL")->isEnabled());
  click(*security, "Ackseal_Enabled");
  click(*security, "Ackseal_TimestampEnabled");
  // The URL needs both boxes checked. Turning receipts off again disables it, though the
  // time-stamp box stays checked.
  EXPECT_TRUE(security->Control("Ackseal_TimestampSrvURL")->isEnabled());
  click(*security, "Ackseal_Enabled");
  EXPECT_FALSE(security->Control("Ackseal_TimestampSrvURL")->isEnabled());
  // Ephemeral keying is on by default, so this click turns it off, which disables each DH file
  // edit together with its label.
  click(*security, "SSL_UseEphemKeying");
  EXPECT_FALSE(security->Control("SSL_DH2048FileName")->isEnabled());
  EXPECT_FALSE(security->Label("SSL_DH2048FileName")->isEnabled());

  auto networking = Open<TNetworkingOptionsPage>(TPageId::kNetworking);
  EXPECT_FALSE(networking->ConnectionCombo()->isEnabled());
  // Choosing dial-up enables the connection list. The wait time stays disabled until its own box
  // is clicked, while the auto-disconnect time needs only dial-up.
  networking->DialUpButton()->click();
  EXPECT_TRUE(networking->ConnectionCombo()->isEnabled());
  EXPECT_FALSE(networking->SecondsControls("DUN_ConnOnWaitTime").first->isEnabled());
  click(*networking, "DUN_ConnOnWaitTimeEnabled");
  EXPECT_TRUE(networking->SecondsControls("DUN_ConnOnWaitTime").first->isEnabled());
  EXPECT_TRUE(networking->SecondsControls("DUN_AutoDisconnectTime").first->isEnabled());
  // Revert reloads the stored values, here the default local network, so the connection list is
  // disabled again.
  networking->Revert();
  EXPECT_FALSE(networking->ConnectionCombo()->isEnabled());
}

}  // namespace
}  // namespace quillon::pages
