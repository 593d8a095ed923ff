#pragma once
// The connection-parameter dialog: the user picks one of the communication modules the
// device's driver can use, edits that module's parameters and the ON_LINE flag.
//
//   std::string connStr = ...;  bool onLine = ...;
//   if (ExecuteEditConnParam(DevDllList().FindByDevType(type).get(), connStr, onLine)) ...
//
// With no driver (nullptr) or no module the list is empty and OK leaves the
// connection string as it was; the ON_LINE box is still given back. Fields of the
// string after the module's parameters (";FTP=<port>" of a recorder's card) are not
// shown and are given back as they were; a parameter value the dialog refuses keeps
// OK disabled and says why.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace corvanta {

class TDevDllObj;
class TXCfgBox;
class TXCmmDescr;

// The module descriptions a driver offers, and the connection string of each.
class TCmmModuleList {
public:
  TCmmModuleList();
  ~TCmmModuleList();
  // Every module the driver lists whose description has a CMM_INFO, in list order.
  void LoadFromDriver(const TDevDllObj& Driver);
  // One module from its CMM_DESCR text; false (nothing added) for a text that is no
  // description or has no CMM_INFO.
  bool Add(const std::string& DescrText);
  size_t Count() const { return FItems.size(); }
  TXCmmDescr& Item(size_t Index) const { return *FItems.at(Index); }
  std::string Caption(size_t Index) const;  // the CMM_INFO DESCR
  // The first module that takes the text (its SIGN first; the fields after it become the
  // parameters, a missing one its default); -1 when none does. Fields beyond the
  // module's parameters are kept for that module.
  int LoadConnStr(const std::string& ConnStr);
  // SIGN;value;value... of the module's current values, then the fields kept for it.
  std::string BuildConnStr(size_t Index) const;
  // Why the module's current values cannot make a connection string (a value holding
  // the field separator); empty when they can.
  std::string RefusedText(size_t Index) const;

private:
  std::vector<std::unique_ptr<TXCmmDescr>> FItems;
  int FKeptFor = -1;   // the module that took the last loaded text
  std::string FKept;   // its fields after the parameters, each with its ";"
};

class TEditConnParamForm : public QDialog {
public:
  explicit TEditConnParamForm(QWidget* Parent = nullptr);
  ~TEditConnParamForm() override;

  // Fills the module list from the driver (nullptr: none).
  void SetDriver(const TDevDllObj* Driver);
  // Or from description texts, as a driver would give them.
  void SetModules(const std::vector<std::string>& DescrTexts);
  // Selects the module that takes Text, else the first one.
  void SetConnStr(const std::string& Text);
  void SetOnLine(bool Value);
  // The selected module's connection string; the text given to SetConnStr when no
  // module is there.
  std::string GetConnStr() const;
  bool GetOnLine() const;

  // The settings box shows the selected module's parameters (the activation step;
  // showing runs it too).
  void FormActivate();
  TCmmModuleList& Modules() { return FModules; }

  QLabel* Label1;
  QComboBox* CmmTypeBox;
  TXCfgBox* CfgBox;
  QCheckBox* OnLineBox;
  QLabel* ErrorLabel;  // why OK is disabled
  QPushButton* OkBtn;
  QPushButton* CancelBtn;

  // OK first finishes what is typed in a parameter: a refused entry keeps the dialog
  // open, saying why.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void Retranslate();
  void FillBox();
  void ShowSelected();
  void UpdateOk();

  TCmmModuleList FModules;
  std::string FConnStr;
};

// Shows the dialog modally; on OK true, ConnStr and OnLine take the dialog's values.
bool ExecuteEditConnParam(const TDevDllObj* Driver, std::string& ConnStr, bool& OnLine, QWidget* Parent = nullptr);

// Start-up of the unit: the language group "EditConnParamUnit".
void InitEditConnParam();

}  // namespace corvanta
