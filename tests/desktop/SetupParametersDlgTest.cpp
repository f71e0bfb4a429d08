// The Setup dialog on the offscreen platform: what it shows for the merchant settings
// and the processor's hosts, that nothing in it can be changed, its texts, and how it
// ends: OK (button or Enter) or Cancel (Escape, close box), the configuration untouched.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/SetupParametersDlg.h"
#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "platform/FileSystem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/desktop/SetupDialogDriver.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"

namespace qel {
namespace {

using Shown = std::map<QString, QString>;

// Serializes the default settings to the compact text form. Test::WithParameters starts every
// configuration from it, so each case differs from the defaults only in the values it names.
std::string DefaultsText() {
  CParamSettings defaults;
  defaults.SetDefaults();
  return defaults.ToCompactString();
}

// Everything the dialog shows, by control: texts as they are, check boxes "checked" or
// "clear", lists by their selected entry, up-down boxes as "value in min..max" (", noted"
// when a tooltip explains the value), radio groups by the title of their box.
Shown WhatIsShown(const QDialog& dialog) {
  // Keyed by object name for single controls and by group-box title for radio groups. The key is
  // exact: the Transport group's key is "Transport " with its trailing space.
  Shown shown;
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    // Unnamed widgets and children whose names start with "qt_" are skipped. Helper parts inside a
    // control, such as the line edit inside an up-down box, therefore add no entries of their own.
    if (name.isEmpty() || name.startsWith("qt_")) continue;
    // Each cast is tried on its own, so a widget gets the entry of whichever of the four control
    // kinds it is.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown[name] = edit->text();
    if (auto* box = qobject_cast<QCheckBox*>(widget)) shown[name] = box->isChecked() ? "checked" : "clear";
    if (auto* list = qobject_cast<QComboBox*>(widget)) shown[name] = list->currentText();
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      // Worked example: an up-down box holding 3 with range 3 to 40 and no tooltip gives "3 in
      // 3..40". With a tooltip set it gives "3 in 3..40, noted".
      shown[name] = QString("%1 in %2..%3").arg(spin->value()).arg(spin->minimum()).arg(spin->maximum()) +
                    (spin->toolTip().isEmpty() ? "" : ", noted");
    }
  }
  // Only group boxes with at least one direct radio-button child get an entry. A group with none
  // adds nothing here.
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
    // Direct children only, so a nested group's buttons are not counted toward the outer group's
    // choice.
    for (QRadioButton* button : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
      // The group is first seeded with an empty text. A group with no checked button still
      // appears, shown as "", and so fails against its expected title instead of vanishing from
      // the map.
      if (!shown.contains(group->title())) shown[group->title()] = "";
      if (button->isChecked()) shown[group->title()] = button->text();
    }
  }
  return shown;
}

// What the dialog shows for the defaults together with the processor.conf written in SetUp. It
// holds one entry per named control or radio group. Each case below lists only its differences
// from this table.
const Shown kDefaultsShown = {
    {"acquirerBin", "000000"},
    {"merchantId", "0"},
    {"multipleMerchantIds", "clear"},
    {"additionalMerchantIds", "0"},
    {"disableDuplicateCheck", "clear"},
    {"merchantCategory", "Retail"},
    {"usePassword", "clear"},
    {"password", ""},
    {"goToTray", "clear"},
    {"doNotConnect", "clear"},
    {"verifyCertificate", "checked"},
    {"comPort", "1 in 1..255"},
    {"dialPrefix", ""},
    {"phoneNumber", CParamSettings::kDefaultAuthorizationPhoneNumber},
    {"Transport ", "IP Only"},
    {"connectTimeout", "3 in 3..40"},
    {"primaryHost", "a.processor.test"},
    {"secondaryHost", "b.processor.test:8443"},
    {"lanes", "1"},
    {"Transaction Support", "None"},
    {"CVM Support", "All"},
};

// Every test runs in its own working directory. There processor.conf names two hosts and the
// merchant configuration is the defaults.
class SetupParametersDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProcessorSettings("HOST_A=a.processor.test\nHOST_B=b.processor.test:8443\n");
    // Loads the configuration after processor.conf is written, so every dialog built in a test
    // body sees both files.
    LoadConfig({});
  }

  void WriteProcessorSettings(const std::string& text) {
    ASSERT_TRUE(test::WriteFileWithMode(work_dir_.Path() + "/processor.conf", text, 0600));
  }
  // The defaults with some values replaced, loaded into g_configStore; each value must be
  // one the store takes.
  void LoadConfig(const std::map<unsigned, std::string>& values) {
    // Writes the defaults with the given indexes replaced and loads them into g_configStore. A
    // failed load fails the test at this point, before any dialog is built.
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir_.Path(), test::WithParameters(DefaultsText(), values)));
    const CParamSet loaded = g_configStore.GetParamSettings().GetParamSet();
    // Reads each replaced value back from the store. A value the store rewrites or drops then
    // fails here, not later as a puzzling difference in what the dialog shows.
    for (const auto& [index, value] : values) ASSERT_EQ(loaded.GetValue(index), value) << index;
  }

  test::WorkingDirectory work_dir_;  // the current directory: processor.conf is read there
};

TEST_F(SetupParametersDlgTest, ShowsEachParameterAsTheConfigurationHoldsIt) {
  using namespace ParamIndex;
  struct Case {
    std::map<unsigned, std::string> values;
    Shown differences;  // from kDefaultsShown
  };
  // Cases that list no differences expect the default display. For example, category "2" or "99",
  // transport "3", EMV support "7" and CVM "3" all show the same as the defaults. A leading zero
  // is read as the number: category "01" shows Restaurant, and com port "007" shows 7.
  const Case cases[] = {
      {{}, {}},
      {{{kMerchantCategory, "2"}}, {}},
      {{{kMerchantCategory, "99"}}, {}},
      {{{kMerchantCategory, "1"}}, {{"merchantCategory", "Restaurant"}}},
      {{{kMerchantCategory, "01"}}, {{"merchantCategory", "Restaurant"}}},
      {{{kMerchantCategory, "3"}}, {{"merchantCategory", "Moto"}}},
      {{{kTransportMethod, "1"}}, {{"Transport ", "IP with DIAL Backup"}}},
      {{{kTransportMethod, "2"}}, {{"Transport ", "DIAL Only"}}},
      {{{kTransportMethod, "3"}}, {}},
      {{{kEmvSupport, "1"}}, {{"Transaction Support", "Credit Only"}}},
      {{{kEmvSupport, "2"}}, {{"Transaction Support", "Credit and Swiped PIN Debit"}}},
      {{{kEmvSupport, "7"}}, {}},
      {{{kEmvCvm, "1"}}, {{"CVM Support", "Signature"}}},
      {{{kEmvCvm, "2"}}, {{"CVM Support", "None"}}},
      {{{kEmvCvm, "3"}}, {}},
      {{{kUseSecondaryHostUrlFirst, "Y"}},
       {{"primaryHost", "b.processor.test:8443"}, {"secondaryHost", "a.processor.test"}}},
      {{{kUseMultipleMerchantIds, "Y"}, {kNumberOfAdditionalMerchantIds, "12"}},
       {{"multipleMerchantIds", "checked"}, {"additionalMerchantIds", "12"}}},
      {{{kDisableHostDuplicateCheck, "Y"}, {kGoToSystemTrayWhenMinimized, "Y"}},
       {{"disableDuplicateCheck", "checked"}, {"goToTray", "checked"}}},
      {{{kUseClientServerPassword, "Y"}, {kClientServerPassword, "Pa ss!word"}},
       {{"usePassword", "checked"}, {"password", "Pa ss!word"}}},
      {{{kDoNotConnectToHostOnStartup, "Y"}, {kVerifySslCertificate, "N"}},
       {{"doNotConnect", "checked"}, {"verifyCertificate", "clear"}}},
      {{{kAcquirerBin, "445566"}, {kMerchantId, "1234567890123456"}, {kNumberOfLanes, "24"}},
       {{"acquirerBin", "445566"}, {"merchantId", "1234567890123456"}, {"lanes", "24"}}},
      {{{kDialPrefix, "9, *70"}, {kAuthorizationPhoneNumber, "18005550100"}},
       {{"dialPrefix", "9, *70"}, {"phoneNumber", "18005550100"}}},
      {{{kModemComPort, "255"}, {kIpConnectTimeout, "40"}},
       {{"comPort", "255 in 1..255"}, {"connectTimeout", "40 in 3..40"}}},
      {{{kModemComPort, "007"}, {kIpConnectTimeout, "05"}},
       {{"comPort", "7 in 1..255"}, {"connectTimeout", "5 in 3..40"}}},
      // Values the up-down ranges do not cover are shown as stored, never moved to a limit.
      {{{kModemComPort, "0"}, {kIpConnectTimeout, "2"}},
       {{"comPort", "0 in 0..255, noted"}, {"connectTimeout", "2 in 2..40, noted"}}},
      {{{kModemComPort, "300"}, {kIpConnectTimeout, "99"}},
       {{"comPort", "300 in 1..300, noted"}, {"connectTimeout", "99 in 3..99, noted"}}},
  };
  for (const Case& c : cases) {
    // Each case reloads the store first. Values from earlier cases do not carry over, because
    // LoadConfig always starts from the defaults.
    LoadConfig(c.values);
    // A new dialog is built after each load, so it shows that load.
    CSetupParametersDlg dialog;
    Shown expected = kDefaultsShown;
    for (const auto& [control, text] : c.differences) expected[control] = text;
    const Shown shown = WhatIsShown(dialog);
    for (const auto& [control, text] : expected) {
      // A control that is absent is reported as "(missing)" rather than making map::at throw.
      EXPECT_EQ(shown.contains(control) ? shown.at(control) : "(missing)", text)
          << control.toStdString() << " with " << test::WithParameters(DefaultsText(), c.values);
    }
    // Catches controls or groups the dialog shows that the expected table lacks, which the loop
    // above cannot see.
    EXPECT_EQ(shown.size(), expected.size());
  }
}

TEST_F(SetupParametersDlgTest, HostListsFollowTheProcessorSettingsAndNeverMakeNamesUp) {
  const auto host_entries = [](const CSetupParametersDlg& dialog, const char* name) {
    std::vector<QString> entries;
    const auto* list = dialog.findChild<QComboBox*>(name);
    // A list that is not found yields an empty vector, so the comparison fails instead of
    // dereferencing null.
    for (int i = 0; list && i < list->count(); ++i) entries.push_back(list->itemText(i));
    return entries;
  };
  {
    CSetupParametersDlg dialog;
    EXPECT_EQ(host_entries(dialog, "primaryHost"),
              (std::vector<QString>{"a.processor.test", "b.processor.test:8443"}));
    // The secondary list holds the same two hosts in the opposite order from the primary list.
    EXPECT_EQ(host_entries(dialog, "secondaryHost"),
              (std::vector<QString>{"b.processor.test:8443", "a.processor.test"}));
    EXPECT_TRUE(dialog.findChild<QComboBox*>("primaryHost")->toolTip().isEmpty());
  }
  struct Case {
    const char* what;
    std::string text;  // processor.conf; empty: no file
    std::string fault;
  };
  const Case cases[] = {
      {"no file", "", "is missing"},
      {"no HOST_B", "HOST_A=a.processor.test\n", "HOST_B is missing"},
  };
  for (const Case& c : cases) {
    // Removes the file before every case, so the "no file" case really has none. Writing happens
    // only for a non-empty text.
    std::filesystem::remove(work_dir_.Path() + "/processor.conf");
    if (!c.text.empty()) WriteProcessorSettings(c.text);
    CSetupParametersDlg dialog;
    // When a host cannot be read, both lists show placeholders instead of any host name.
    EXPECT_EQ(host_entries(dialog, "primaryHost"),
              (std::vector<QString>{"(HOST_A not set)", "(HOST_B not set)"}))
        << c.what;
    EXPECT_EQ(host_entries(dialog, "secondaryHost"),
              (std::vector<QString>{"(HOST_B not set)", "(HOST_A not set)"}))
        << c.what;
    for (const char* name : {"primaryHost", "secondaryHost"}) {
      // Each list's tooltip must name the reason, so the cause is visible to a person at the
      // screen.
      EXPECT_TRUE(dialog.findChild<QComboBox*>(name)->toolTip().contains(QString::fromStdString(c.fault)))
          << c.what << ": " << dialog.findChild<QComboBox*>(name)->toolTip().toStdString();
    }
  }
  // A dialog given another file reads that one.
  const std::string other = work_dir_.Path() + "/other.conf";
  ASSERT_TRUE(test::WriteFileWithMode(other, "HOST_A=x.processor.test\nHOST_B=y.processor.test\n", 0600));
  // The second constructor argument gives the settings file to read in place of processor.conf in
  // the current directory.
  CSetupParametersDlg dialog(nullptr, other);
  EXPECT_EQ(host_entries(dialog, "primaryHost"),
            (std::vector<QString>{"x.processor.test", "y.processor.test"}));
}

TEST_F(SetupParametersDlgTest, NothingButOkCanBeUsedAndThePasswordIsMasked) {
  // A password is set so the masking checked below has text to hide.
  LoadConfig({{ParamIndex::kUseClientServerPassword, "Y"}, {ParamIndex::kClientServerPassword, "s3cr3t"}});
  CSetupParametersDlg dialog;
  int inputs = 0;
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    // Counts buttons (including check boxes and radio buttons), line edits, lists and up-down
    // boxes as inputs.
    const bool input = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                       qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
    if (!input) continue;
    ++inputs;
    const bool is_ok = widget->objectName() == "ok";
    // Every input must be disabled, except the one whose object name is "ok", which must be
    // enabled.
    EXPECT_EQ(widget->isEnabled(), is_ok)
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
  // 7 + 6 + 3 + 2 + 9 + 1 = 28. Since the check is "at least", extra inputs pass the count but
  // still go through the enabled check above.
  EXPECT_GE(inputs, 28) << "7 edits, 6 check boxes, 3 lists, 2 up-down boxes, 9 radio buttons and OK";
  auto* ok = dialog.findChild<QPushButton*>("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());

  // Typing and clicking reach nothing.
  auto* bin = dialog.findChild<QLineEdit*>("acquirerBin");
  QTest::keyClicks(bin, "999");
  // The edit is disabled, so the typed keys are dropped and the default BIN stays.
  EXPECT_EQ(bin->text(), "000000");
  auto* verify = dialog.findChild<QCheckBox*>("verifyCertificate");
  QTest::mouseClick(verify, Qt::LeftButton);
  // The check box is disabled, so the click leaves it checked as the defaults have it.
  EXPECT_TRUE(verify->isChecked());

  auto* password = dialog.findChild<QLineEdit*>("password");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(password->displayText().contains("s3cr3t"));
  // "s3cr3t" has 6 characters, so the masked display must be 6 characters long without the text
  // itself.
  EXPECT_EQ(password->displayText().size(), 6) << "one mask character per character";
}

TEST_F(SetupParametersDlgTest, TextsAreTheSystemsOwn) {
  CSetupParametersDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Setup Sorvane Parameters");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  // No context-help button, only the close box.
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(dialog.isModal());

  std::vector<QString> texts;
  for (auto* label : dialog.findChildren<QLabel*>()) texts.push_back("label: " + label->text());
  for (auto* box : dialog.findChildren<QCheckBox*>()) texts.push_back("check box: " + box->text());
  for (auto* group : dialog.findChildren<QGroupBox*>()) texts.push_back("group: " + group->title());
  for (auto* button : dialog.findChildren<QRadioButton*>()) {
    // Each radio button is labelled with its parent group's title, so equal button texts in
    // different groups stay apart (both "None" entries).
    texts.push_back("radio: " + qobject_cast<QGroupBox*>(button->parentWidget())->title() + " / " +
                    button->text());
  }
  for (auto* button : dialog.findChildren<QPushButton*>()) texts.push_back("button: " + button->text());
  const auto* category = dialog.findChild<QComboBox*>("merchantCategory");
  for (int i = 0; i < category->count(); ++i) texts.push_back("category: " + category->itemText(i));
  // Both lists are sorted, so the order in which findChildren returns widgets does not matter.
  std::sort(texts.begin(), texts.end());

  // Texts are compared character for character, including spaces, line breaks and spelling as the
  // dialog shows them.
  std::vector<QString> expected = {
      "group: ZUD Merchant Information",
      "group: Zelt Information",
      "group: Dial Backup Information",
      "group: Transport ",
      "group: IP Connection  Information",
      "group: EMV Support",
      "group: Transaction Support",
      "group: CVM Support",
      "label: Asssigned BIN Number\n (6) Digits Fixed",
      "label: \nMerchant Terminal ID (max 16 Digits)",
      "check box: Multi-Merchant Support",
      "label: Additional Merchant Ids",
      "check box: Disable Host Duplicate Checking",
      "label: Merchant Category",
      "category: Retail",
      "category: Restaurant",
      "category: Moto",
      "check box: Use Client / Server Password",
      "check box: Go To System Tray when Minimized.",
      "check box: Do Not Connect To Razoza on Startup",
      "check box: Verify Host SSL Certificate",
      "label: Comm Port",
      "label: Dial Prefix ",
      "label: Razoza Authorization Phone No.",
      "radio: Transport  / IP Only",
      "radio: Transport  / IP with DIAL Backup",
      "radio: Transport  / DIAL Only",
      "label: Connect Timeout to ZUD",
      "label: Seconds.",
      "label: Primary ZUD Host ",
      "label: Secondary ZUD Host ",
      "label: Max Lanes",
      "radio: Transaction Support / None",
      "radio: Transaction Support / Credit Only",
      "radio: Transaction Support / Credit and Swiped PIN Debit",
      "radio: CVM Support / All",
      "radio: CVM Support / Signature",
      "radio: CVM Support / None",
      "button: OK",  // and no Cancel
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

TEST_F(SetupParametersDlgTest, OkAnswersTrueAndTheOtherWaysOutFalseWithTheConfigurationUntouched) {
  // This configuration differs from the defaults, with the password in use, so an untouched store
  // and file are not also the defaults.
  const std::string config = test::DemoMerchantConfig({.use_password = true, .password = "s3cr3t"});
  ASSERT_TRUE(test::LoadMerchantConfig(work_dir_.Path(), config));
  struct Case {
    const char* what;
    std::function<void(CSetupParametersDlg&)> close;
    bool ok;
  };
  const Case cases[] = {
      {"OK clicked",
       [](CSetupParametersDlg& dialog) {
         QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
       },
       true},
      {"Enter", [](CSetupParametersDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); }, true},
      {"Escape", [](CSetupParametersDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, false},
      {"close box", [](CSetupParametersDlg& dialog) { dialog.close(); }, false},
  };
  for (const Case& c : cases) {
    // The driver waits until the dialog is visible and then ends it the case's way. OK and Enter
    // must answer true; Escape and the close box must answer false.
    EXPECT_EQ(test::RunSetupDialogAndClose(c.close), c.ok) << c.what;
    // Each way out must leave both the store in memory and merchant.cfg on disk exactly as they
    // were loaded.
    EXPECT_EQ(g_configStore.GetParamSettings().ToCompactString(), config) << c.what;
    std::string file;
    ASSERT_TRUE(ReadWholeFile(work_dir_.Path() + "/merchant.cfg", file).IsOk());
    EXPECT_EQ(file, config) << c.what;
  }
}

}  // namespace
}  // namespace qel
