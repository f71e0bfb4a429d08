#pragma once

#include <QDialog>
#include <string>

#include "hostlink/ProcessorSettings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qel {

// The Setup dialog: shows the merchant settings the process runs with (a copy taken from
// g_configStore) grouped by subject, and the processor's two hosts (from processor.conf)
// in the order they are tried. Every data control is disabled: the dialog changes nothing,
// and the client/server password is shown masked. OK reads the controls back and ends it
// Accepted; Escape and the close box end it Rejected. User-interface thread only.
class CSetupParametersDlg : public QDialog {
 public:
  // The up-down ranges of the COM port and of the connect time-out in seconds. A stored
  // value outside its range widens the box's range to hold it, so the box shows what the
  // configuration holds instead of the nearest limit (its tooltip says so).
  static constexpr int kComPortMin = 1;
  static constexpr int kComPortMax = 255;
  static constexpr int kTimeoutMin = 3;
  static constexpr int kTimeoutMax = 40;

  // processor_settings_path: the processor configuration whose HOST_A and HOST_B the host
  // lists show; when it cannot be read, each list shows a placeholder in place of the names.
  explicit CSetupParametersDlg(QWidget* owner = nullptr,
                               const std::string& processor_settings_path = kProcessorSettingsFile);
  CSetupParametersDlg(const CSetupParametersDlg&) = delete;
  CSetupParametersDlg& operator=(const CSetupParametersDlg&) = delete;

  // The OK button and the Enter key: OnOK.
  void accept() override;

 private:
  void BuildControls();
  void OnInitDialog();
  void LoadSettings();
  // Moves the values between the members and the controls: into the members when
  // save_and_validate, into the controls otherwise.
  void DoDataExchange(bool save_and_validate);
  void OnOK();
  void FillHostLists();

  const std::string processor_settings_path_;

  // Controls (owned by the dialog through Qt's parent chain).
  QLineEdit* acquirer_bin_edit_ = nullptr;
  QLineEdit* merchant_id_edit_ = nullptr;
  QCheckBox* multiple_merchant_ids_check_ = nullptr;
  QLineEdit* additional_merchant_ids_edit_ = nullptr;
  QCheckBox* disable_duplicate_check_check_ = nullptr;
  QComboBox* merchant_category_list_ = nullptr;
  QCheckBox* use_password_check_ = nullptr;
  QLineEdit* password_edit_ = nullptr;
  QCheckBox* go_to_tray_check_ = nullptr;
  QCheckBox* do_not_connect_check_ = nullptr;
  QCheckBox* verify_certificate_check_ = nullptr;
  QSpinBox* com_port_spin_ = nullptr;
  QLineEdit* dial_prefix_edit_ = nullptr;
  QLineEdit* phone_number_edit_ = nullptr;
  QButtonGroup* transport_group_ = nullptr;
  QSpinBox* connect_timeout_spin_ = nullptr;
  QComboBox* primary_host_list_ = nullptr;
  QComboBox* secondary_host_list_ = nullptr;
  QLineEdit* lanes_edit_ = nullptr;
  QButtonGroup* emv_support_group_ = nullptr;
  QButtonGroup* emv_cvm_group_ = nullptr;
  QPushButton* ok_button_ = nullptr;

  // Values, one per parameter shown: texts as stored, check boxes from "Y", list and
  // button indexes (-1: nothing selected until the settings are loaded).
  std::string acquirer_bin_;
  std::string merchant_id_;
  bool multiple_merchant_ids_ = false;
  std::string additional_merchant_ids_;
  bool disable_duplicate_check_ = false;
  int merchant_category_ = -1;
  bool use_password_ = false;
  std::string password_;
  bool go_to_tray_ = false;
  bool do_not_connect_ = false;
  bool verify_certificate_ = false;
  std::string com_port_;
  std::string dial_prefix_;
  std::string phone_number_;
  int transport_method_ = -1;
  std::string connect_timeout_;
  std::string lanes_;
  int emv_support_ = -1;
  int emv_cvm_ = -1;
};

// Runs the Setup dialog modally over owner (nullptr: no owner); true when it was closed
// with OK. Nothing in the configuration changes either way.
bool RunSetupParametersDialog(QWidget* owner);

}  // namespace qel
