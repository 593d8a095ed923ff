#pragma once
// The add-device dialog: the user picks one of the device types the loaded drivers
// offer and types the identifier of the new device.
//
//   std::string type, id;
//   if (ExecuteAddDevForm(DevDllList(), parentFolder, siblingNames, type, id)) ... make the device
//
// ParentFolder is the folder the device folder will be made in (the parent node's
// folder, with its separator); SiblingNames the names of the nodes already under that
// parent. OK is refused for a sibling's name and for an existing folder of devices;
// an existing device folder is offered for reuse.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace corvanta {

class TDevDllList;
class TXDevDefList;

// What OK finds at the place of the new device folder.
enum class TNewDevPlace {
  Free,          // nothing there yet
  DeviceFolder,  // a folder that is no group of devices: it may be reused
  SiblingNode,   // a node of that name under the same parent
  GroupFolder,   // a folder of devices (FACTORY)
  NotAFolder     // a file of that name
};
TNewDevPlace CheckNewDevPlace(const std::string& ParentFolder, const std::string& Id,
                              const std::vector<std::string>& SiblingNames);

class TAddDevForm : public QDialog {
public:
  // The type list is filled from every driver of Drivers, hidden types left out.
  TAddDevForm(const TDevDllList& Drivers, std::string ParentFolder, std::vector<std::string> SiblingNames,
              QWidget* Parent = nullptr);
  ~TAddDevForm() override;

  // The rows of the type list, once (the first activation; showing runs it too).
  void FormActivate();
  // OK's enabled state from the selected row and the identifier.
  void UpdateOk();

  const std::string& DevType() const { return FDevType; }
  const std::string& DevId() const { return FDevId; }

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* DevIdTxt;
  QLabel* NameHint;  // the characters an identifier may hold, after a refused key
  QTreeWidget* DevListView;
  QPushButton* OkBtn;
  QPushButton* CancelBTn;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void Retranslate();
  void OkClick();
  // True when the dialog may close with OK for the identifier typed.
  bool ConfirmPlace();

  std::unique_ptr<TXDevDefList> FDevDefs;
  std::string FParentFolder;
  std::vector<std::string> FSiblingNames;
  bool FActivated = false;
  std::string FDevType;
  std::string FDevId;
};

// Shows the dialog modally; true on OK, with the chosen type and identifier.
bool ExecuteAddDevForm(const TDevDllList& Drivers, const std::string& ParentFolder,
                       const std::vector<std::string>& SiblingNames, std::string& DevType, std::string& DevId,
                       QWidget* Parent = nullptr);

// Start-up of the unit: the language group "AddDevUnit".
void InitAddDev();

}  // namespace corvanta
