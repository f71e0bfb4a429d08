/*
 * Shows the process's merchant settings and the processor's two hosts in a modal dialog whose data
 * controls are all disabled. The constructor builds the controls and lays them out, then
 * OnInitDialog sets the spin ranges, fills the host lists, copies the parameters from
 * g_configStore into the value members, and pushes those members into the controls. OK runs the
 * same exchange the other way, from controls into members, and ends the dialog Accepted. The
 * configuration itself is never written, so the members are the only state the controls feed.
 */
#include "app/desktop/SetupParametersDlg.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "processor/HostText.h"

namespace qel {
namespace {

// A text of the dialog as written; "\r\n" in a label is a line break.
QString Text(const char* text) { return QString::fromLatin1(text).replace(QStringLiteral("\r\n"), "\n"); }

// Data controls are made disabled: the dialog only shows the settings. An edit is at
// least wide enough for characters digits.
QLineEdit* NewEdit(const char* name, int characters) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  // The minimum width is two more zeros than characters, in the edit's own font: for 16 characters
  // it is the width of eighteen "0" glyphs.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(characters + 2, '0')));
  edit->setEnabled(false);
  return edit;
}

// A small count, right-aligned in an edit of its own width.
QLineEdit* NewCountEdit(const char* name) {
  QLineEdit* edit = NewEdit(name, 4);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Setting the maximum to the minimum fixes the edit at six zeros' width (four characters plus
  // two).
  edit->setMaximumWidth(edit->minimumWidth());
  return edit;
}

QCheckBox* NewCheckBox(const char* text, const char* name) {
  auto* box = new QCheckBox(Text(text));
  box->setObjectName(name);
  box->setEnabled(false);
  return box;
}

QComboBox* NewList(const char* name) {
  auto* list = new QComboBox;
  list->setObjectName(name);
  list->setEnabled(false);
  return list;
}

QSpinBox* NewSpin(const char* name) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spin->setEnabled(false);
  return spin;
}

QLabel* NewLabel(const char* text, QWidget* buddy) {
  auto* label = new QLabel(Text(text));
  label->setBuddy(buddy);
  return label;
}

// Label and field rows whose fields take the width of the group.
QFormLayout* NewForm() {
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

QGroupBox* NewGroup(const char* title, QLayout* layout) {
  auto* group = new QGroupBox(Text(title));
  group->setLayout(layout);
  return group;
}

// A group box of radio buttons, top to bottom, whose ids are their positions from 0.
QGroupBox* NewRadioGroup(const char* title, std::initializer_list<const char*> texts, QButtonGroup* buttons) {
  auto* column = new QVBoxLayout;
  int id = 0;
  for (const char* text : texts) {
    auto* button = new QRadioButton(Text(text));
    button->setEnabled(false);
    // Ids count from 0 in the order the texts are given. checkedId() and button(id) in
    // DoDataExchange depend on this to match the stored indexes 0, 1 and 2.
    buttons->addButton(button, id++);
    column->addWidget(button);
  }
  // The stretch keeps the buttons at the top when the group is taller than its buttons, for
  // example beside a taller neighbour in the same row.
  column->addStretch();
  return NewGroup(title, column);
}

// The button shown for a value of 0, 1 or 2: the second for 1, the third for 2, else the first.
int ButtonIndex(const CParamSet& params, unsigned index) {
  const long long value = ParamNumber(params, index);
  // For example, 1 gives the second button and 2 the third. 0, 3, -1 or any other number all give
  // the first.
  return value == 1 || value == 2 ? static_cast<int>(value) : 0;
}

// The merchant category list is "Retail", "Restaurant", "Moto": 1 Restaurant, 3 Moto, else Retail.
int CategoryIndex(const CParamSet& params) {
  const long long value = ParamNumber(params, ParamIndex::kMerchantCategory);
  // Stored 3 maps to list index 2, because the list has only three entries. 0, 2 and any other
  // value fall back to Retail at index 0.
  return value == 1 ? 1 : value == 3 ? 2 : 0;
}

// Shows the number of text in spin. A value outside low..high widens the range to hold
// it, so the box shows what is stored rather than the nearest limit.
void ShowNumber(QSpinBox& spin, const std::string& text, int low, int high) {
  // The number is whatever LeadingInt32 reads from the stored text. The spin box never parses the
  // text itself.
  const int value = LeadingInt32(text);
  const bool outside = value < low || value > high;
  // For example, the time-out range is 3..40 and the stored value is "60". The range becomes
  // 3..60, the box shows 60, and the tooltip names the limits. A COM port stored as "0" gives
  // 0..255.
  spin.setRange(std::min(low, value), std::max(high, value));
  spin.setValue(value);
  // An empty tooltip clears any earlier note when the value lies inside the range.
  spin.setToolTip(
      outside ? QStringLiteral("The stored value %1 lies outside %2 to %3.").arg(value).arg(low).arg(high)
              : QString());
}

// Takes the box's number back into text, which keeps its own form (leading zeros) when
// the number is the same.
void TakeNumber(const QSpinBox& spin, std::string& text) {
  // For example, "007" reads as 7. While the box still shows 7, the text stays "007". A box
  // showing 8 would make it "8".
  if (spin.value() != LeadingInt32(text)) text = std::to_string(spin.value());
}

// The host name, with the port when it is not the usual one.
QString HostEntry(const CHostEndpoint& endpoint) {
  QString entry = QString::fromStdString(endpoint.GetHost());
  // The port is compared as text with the decimal form of kDefaultPort. Any text that differs is
  // appended after a colon.
  if (endpoint.GetPort() != std::to_string(CHostList::kDefaultPort)) {
    entry += ':' + QString::fromStdString(endpoint.GetPort());
  }
  return entry;
}

}  // namespace

CSetupParametersDlg::CSetupParametersDlg(QWidget* owner, const std::string& processor_settings_path)
    : QDialog(owner), processor_settings_path_(processor_settings_path) {
  setWindowTitle(Text("Setup Sorvane Parameters"));
  // A caption with the close box only: no Cancel button, no help button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // BuildControls must run first, because OnInitDialog and everything it calls use the control
  // pointers it sets.
  BuildControls();
  OnInitDialog();
}

void CSetupParametersDlg::BuildControls() {
  acquirer_bin_edit_ = NewEdit("acquirerBin", 16);                                              // 1001
  merchant_id_edit_ = NewEdit("merchantId", 16);                                                // 1014
  multiple_merchant_ids_check_ = NewCheckBox("Multi-Merchant Support", "multipleMerchantIds");  // 1015
  additional_merchant_ids_edit_ = NewCountEdit("additionalMerchantIds");                        // 1007
  disable_duplicate_check_check_ =
      NewCheckBox("Disable Host Duplicate Checking", "disableDuplicateCheck");  // 1028
  merchant_category_list_ = NewList("merchantCategory");                        // 1012
  merchant_category_list_->addItems({Text("Retail"), Text("Restaurant"), Text("Moto")});
  auto* merchant = NewForm();
  merchant->addRow(NewLabel("Asssigned BIN Number\r\n (6) Digits Fixed", acquirer_bin_edit_),
                   acquirer_bin_edit_);
  merchant->addRow(NewLabel("\r\nMerchant Terminal ID (max 16 Digits)", merchant_id_edit_),
                   merchant_id_edit_);
  merchant->addRow(multiple_merchant_ids_check_);
  merchant->addRow(NewLabel("Additional Merchant Ids", additional_merchant_ids_edit_),
                   additional_merchant_ids_edit_);
  merchant->addRow(disable_duplicate_check_check_);
  merchant->addRow(NewLabel("Merchant Category", merchant_category_list_), merchant_category_list_);

  use_password_check_ = NewCheckBox("Use Client / Server Password", "usePassword");  // 1002
  password_edit_ = NewEdit("password", 16);                                          // 1003
  password_edit_->setEchoMode(QLineEdit::Password);  // a secret is never shown in clear
  go_to_tray_check_ = NewCheckBox("Go To System Tray when Minimized.", "goToTray");  // 1027
  auto* zelt = new QVBoxLayout;
  zelt->addWidget(use_password_check_);
  zelt->addWidget(password_edit_);
  zelt->addWidget(go_to_tray_check_);
  zelt->addStretch();

  com_port_spin_ = NewSpin("comPort");              // 1016 with its up-down 1018
  dial_prefix_edit_ = NewEdit("dialPrefix", 16);    // 1017
  phone_number_edit_ = NewEdit("phoneNumber", 16);  // 1013
  auto* dial = NewForm();
  dial->addRow(NewLabel("Comm Port", com_port_spin_), com_port_spin_);
  dial->addRow(NewLabel("Dial Prefix ", dial_prefix_edit_), dial_prefix_edit_);
  dial->addRow(NewLabel("Razoza Authorization Phone No.", phone_number_edit_), phone_number_edit_);

  // A QButtonGroup is not a widget and never enters a layout. Its parent is the dialog, which owns
  // it and deletes it.
  transport_group_ = new QButtonGroup(this);  // 1030, 1031, 1032
  QGroupBox* transport =
      NewRadioGroup("Transport ", {"IP Only", "IP with DIAL Backup", "DIAL Only"}, transport_group_);

  connect_timeout_spin_ = NewSpin("connectTimeout");  // 1022 with its up-down 1023
  primary_host_list_ = NewList("primaryHost");        // 1033
  secondary_host_list_ = NewList("secondaryHost");    // 1034
  do_not_connect_check_ = NewCheckBox("Do Not Connect To Razoza on Startup", "doNotConnect");   // 1035
  verify_certificate_check_ = NewCheckBox("Verify Host SSL Certificate", "verifyCertificate");  // 1036
  auto* ip = new QGridLayout;
  ip->addWidget(NewLabel("Connect Timeout to ZUD", connect_timeout_spin_), 0, 0);
  auto* timeout = new QHBoxLayout;
  timeout->addWidget(connect_timeout_spin_);
  timeout->addWidget(new QLabel(Text("Seconds.")));
  timeout->addStretch();
  ip->addLayout(timeout, 0, 1);
  ip->addWidget(NewLabel("Primary ZUD Host ", primary_host_list_), 1, 0);
  ip->addWidget(primary_host_list_, 1, 1);
  ip->addWidget(NewLabel("Secondary ZUD Host ", secondary_host_list_), 2, 0);
  ip->addWidget(secondary_host_list_, 2, 1);
  ip->addWidget(verify_certificate_check_, 3, 0, 1, 2);
  ip->addWidget(do_not_connect_check_, 4, 0, 1, 2);
  // Column 1 takes the spare width, so the host lists widen with the group while the labels keep
  // their size.
  ip->setColumnStretch(1, 1);

  emv_support_group_ = new QButtonGroup(this);  // 1038, 1058, 1059
  emv_cvm_group_ = new QButtonGroup(this);      // 1060, 1061, 1062
  auto* emv = new QHBoxLayout;
  emv->addWidget(NewRadioGroup("Transaction Support", {"None", "Credit Only", "Credit and Swiped PIN Debit"},
                               emv_support_group_));
  emv->addWidget(NewRadioGroup("CVM Support", {"All", "Signature", "None"}, emv_cvm_group_));

  lanes_edit_ = NewCountEdit("lanes");       // 1043
  ok_button_ = new QPushButton(Text("OK"));  // 1, the default button
  ok_button_->setObjectName("ok");
  ok_button_->setDefault(true);
  // Clicking OK goes through the overridden accept(), and so through OnOK, just like the Enter key
  // on the default button.
  QObject::connect(ok_button_, &QPushButton::clicked, this, [this] { accept(); });

  auto* top = new QHBoxLayout;
  top->addWidget(NewGroup("ZUD Merchant Information", merchant));
  top->addWidget(NewGroup("Zelt Information", zelt));
  top->addWidget(NewGroup("Dial Backup Information", dial));
  auto* middle = new QHBoxLayout;
  middle->addWidget(transport);
  // A stretch of 1 gives the IP group all the spare width of the middle row. The transport group
  // keeps its own width.
  middle->addWidget(NewGroup("IP Connection  Information", ip), 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(NewLabel("Max Lanes", lanes_edit_));
  bottom->addWidget(lanes_edit_);
  bottom->addStretch();
  bottom->addWidget(ok_button_);
  // Constructing the layout with this installs it as the dialog's layout. Every widget added below
  // is then reparented to the dialog, which is how the dialog owns its controls.
  auto* page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addLayout(middle);
  page->addWidget(NewGroup("EMV Support", emv));
  page->addLayout(bottom);
}

void CSetupParametersDlg::OnInitDialog() {
  // The ranges are set here as well as inside ShowNumber. Until the exchange runs, the boxes hold
  // the stated limits.
  com_port_spin_->setRange(kComPortMin, kComPortMax);
  connect_timeout_spin_->setRange(kTimeoutMin, kTimeoutMax);
  // The host lists must be filled before LoadSettings. Its setCurrentIndex needs the two entries
  // to exist.
  FillHostLists();
  LoadSettings();
  // false pushes the freshly loaded members into the controls.
  DoDataExchange(false);
  ok_button_->setFocus();
}

void CSetupParametersDlg::FillHostLists() {
  // The names the host link uses; none are made up when the file cannot be read.
  const Result<ProcessorSettings> read = ReadProcessorSettings(processor_settings_path_);
  // When the file cannot be read, the placeholders still give each list two entries. The selection
  // by index below therefore works the same either way.
  const QString host_a = read.IsOk() ? HostEntry(read.Value().host_a) : QStringLiteral("(HOST_A not set)");
  const QString host_b = read.IsOk() ? HostEntry(read.Value().host_b) : QStringLiteral("(HOST_B not set)");
  primary_host_list_->addItems({host_a, host_b});
  // The secondary list holds the same two hosts in reverse order. One index selects both hosts: 0
  // shows host_a first and host_b second, and 1 shows host_b first and host_a second.
  secondary_host_list_->addItems({host_b, host_a});
  // An empty tooltip on success. On failure, the reader's error text explains the placeholders.
  const QString why = read.IsOk() ? QString() : QString::fromStdString(read.ErrorText());
  primary_host_list_->setToolTip(why);
  secondary_host_list_->setToolTip(why);
}

void CSetupParametersDlg::LoadSettings() {
  // This is a copy, so later changes in g_configStore do not reach the open dialog.
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  acquirer_bin_ = params.GetValue(ParamIndex::kAcquirerBin);
  merchant_id_ = params.GetValue(ParamIndex::kMerchantId);
  multiple_merchant_ids_ = ParamIsYes(params, ParamIndex::kUseMultipleMerchantIds);
  additional_merchant_ids_ = params.GetValue(ParamIndex::kNumberOfAdditionalMerchantIds);
  disable_duplicate_check_ = ParamIsYes(params, ParamIndex::kDisableHostDuplicateCheck);
  merchant_category_ = CategoryIndex(params);
  use_password_ = ParamIsYes(params, ParamIndex::kUseClientServerPassword);
  password_ = params.GetValue(ParamIndex::kClientServerPassword);
  go_to_tray_ = ParamIsYes(params, ParamIndex::kGoToSystemTrayWhenMinimized);
  do_not_connect_ = ParamIsYes(params, ParamIndex::kDoNotConnectToHostOnStartup);
  verify_certificate_ = ParamIsYes(params, ParamIndex::kVerifySslCertificate);
  com_port_ = params.GetValue(ParamIndex::kModemComPort);
  dial_prefix_ = params.GetValue(ParamIndex::kDialPrefix);
  phone_number_ = params.GetValue(ParamIndex::kAuthorizationPhoneNumber);
  transport_method_ = ButtonIndex(params, ParamIndex::kTransportMethod);
  connect_timeout_ = params.GetValue(ParamIndex::kIpConnectTimeout);
  lanes_ = params.GetValue(ParamIndex::kNumberOfLanes);
  emv_support_ = ButtonIndex(params, ParamIndex::kEmvSupport);
  emv_cvm_ = ButtonIndex(params, ParamIndex::kEmvCvm);
  // Both lists select the host tried first (1033) and the one tried second (1034).
  const int host_entry = ParamIsYes(params, ParamIndex::kUseSecondaryHostUrlFirst) ? 1 : 0;
  for (QComboBox* list : {primary_host_list_, secondary_host_list_}) {
    // The index is changed only when it differs, so a list already at that entry is left alone.
    if (list->currentIndex() != host_entry) list->setCurrentIndex(host_entry);
  }
}

void CSetupParametersDlg::DoDataExchange(bool save_and_validate) {
  // Each control is paired with its member once, and both directions of the exchange walk the same
  // tables. A new text, check or radio field needs only one entry here.
  const std::pair<QLineEdit*, std::string*> texts[] = {
      {acquirer_bin_edit_, &acquirer_bin_},
      {merchant_id_edit_, &merchant_id_},
      {additional_merchant_ids_edit_, &additional_merchant_ids_},
      {password_edit_, &password_},
      {dial_prefix_edit_, &dial_prefix_},
      {phone_number_edit_, &phone_number_},
      {lanes_edit_, &lanes_}};
  const std::pair<QCheckBox*, bool*> checks[] = {{multiple_merchant_ids_check_, &multiple_merchant_ids_},
                                                 {disable_duplicate_check_check_, &disable_duplicate_check_},
                                                 {use_password_check_, &use_password_},
                                                 {go_to_tray_check_, &go_to_tray_},
                                                 {do_not_connect_check_, &do_not_connect_},
                                                 {verify_certificate_check_, &verify_certificate_}};
  const std::pair<QButtonGroup*, int*> groups[] = {{transport_group_, &transport_method_},
                                                   {emv_support_group_, &emv_support_},
                                                   {emv_cvm_group_, &emv_cvm_}};
  if (save_and_validate) {
    for (const auto& [edit, value] : texts) *value = edit->text().toStdString();
    for (const auto& [box, value] : checks) *value = box->isChecked();
    // checkedId() returns -1 when no button in the group is checked, so the member can become -1
    // again.
    for (const auto& [buttons, value] : groups) *value = buttons->checkedId();
    merchant_category_ = merchant_category_list_->currentIndex();
    TakeNumber(*com_port_spin_, com_port_);
    TakeNumber(*connect_timeout_spin_, connect_timeout_);
    return;
  }
  for (const auto& [edit, value] : texts) edit->setText(QString::fromStdString(*value));
  for (const auto& [box, value] : checks) box->setChecked(*value);
  for (const auto& [buttons, value] : groups) {
    // button() returns null for -1 or for an id the group lacks. The group's checked button is
    // then left as it was.
    if (QAbstractButton* button = buttons->button(*value)) button->setChecked(true);
  }
  // The category index is already 0..2 here, because CategoryIndex produces nothing else.
  merchant_category_list_->setCurrentIndex(merchant_category_);
  // The numbers go through ShowNumber, so values outside the ranges are shown as stored rather
  // than clamped.
  ShowNumber(*com_port_spin_, com_port_, kComPortMin, kComPortMax);
  ShowNumber(*connect_timeout_spin_, connect_timeout_, kTimeoutMin, kTimeoutMax);
}

void CSetupParametersDlg::accept() { OnOK(); }

void CSetupParametersDlg::OnOK() {
  // Only the members are refreshed from the controls. Since the controls are disabled, the members
  // normally read back what was loaded.
  DoDataExchange(true);  // nothing is written to the configuration
  QDialog::accept();
}

bool RunSetupParametersDialog(QWidget* owner) {
  // The dialog uses the default processor settings path and lives on the stack. It is destroyed,
  // with all its controls, when this function returns.
  CSetupParametersDlg dialog(owner);
  // exec() runs a local event loop until OK, Escape or the close box ends the dialog. Only OK
  // reaches QDialog::accept(), so only OK returns true.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace qel
