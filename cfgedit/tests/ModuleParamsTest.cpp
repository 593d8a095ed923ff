// The parameter group of a real communication module, as the connection dialog shows
// it: the Mrln driver describes the Kelvane module, the box shows it in the grid.
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include "HdDevice.h"
#include "Language.h"
#include "PublicCommands.h"
#include "QvTestSupport.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "VkBase.h"
#include "XCfgBox.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

class ModuleParams : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitVkBase();
    InitSettingsTools();
    InitPublicCommands();
    InitXmlTools();
    InitHdDevice();
    fs::create_symlink(MRLN_DRIVER_FILE, Drivers / "MrlnDev.so");
    DevDllList().LoadFromDir(Drivers.Path);
    ASSERT_EQ(DevDllList().Count(), 1u);
    const std::string text = DevDllList().GetItem(0)->GetCommParams("MCOM");  // the Kelvane module
    ASSERT_FALSE(text.empty());
    Descr = LoadReply<TXCmmDescr>(text);
    ASSERT_NE(Descr, nullptr);
    ASSERT_NE(Descr->GetCfgParams(), nullptr);
  }
  void TearDown() override { DevDllList().Clear(); }

  TSettItem* Find(const std::string& name) {
    TSettItem* item = Descr->GetCfgParams()->FindItem(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
  }

  TScopedRegNodeList Nodes;
  TScopedDictionary Dictionary;
  TempConfigHome Config;
  TempFolder Drivers;
  std::unique_ptr<TXCmmDescr> Descr;
};

}  // namespace

TEST_F(ModuleParams, TheGridShowsTheModulesParametersAndEditsChangeTheConnectionText) {
  TXCfgBox box;
  box.Ver = 2;
  box.resize(640, 400);
  box.show();
  TSettGroup* params = Descr->GetCfgParams();
  params->FindItem("PARITY")->FSetCurrValue("E");
  box.SetSettGroup(params);
  SaveTestImage(box.grab().toImage(), "xcfgbox-kelvane");

  auto* parity = dynamic_cast<QComboBox*>(box.ControlOf(Find("PARITY")));
  ASSERT_NE(parity, nullptr);
  EXPECT_EQ(parity->currentText(), "Parzysta");  // the module's own text unless a language is loaded

  const std::string before = Descr->GetDevStr();
  ASSERT_FALSE(before.empty());
  // Every edit box of the grid: a new value that its check accepts changes the text.
  int edited = 0;
  for (size_t i = 0; i < params->ChildCount(); ++i) {
    if (!params->IsItem(i)) continue;
    TSettItem* item = params->FGetSettItem(i);
    auto* edit = dynamic_cast<QLineEdit*>(box.ControlOf(item));
    if (!edit || item->FGetSettType() != xmINT) continue;
    const std::string old = item->FGetCurrValue();
    edit->selectAll();
    QTest::keyClicks(edit, "7");
    QTest::keyClick(edit, Qt::Key_Return);
    if (item->FGetCurrValue() != old) ++edited;
  }
  EXPECT_GT(edited, 0);
  parity->setFocus();
  QTest::keyClick(parity, Qt::Key_Down);
  EXPECT_EQ(params->FindItem("PARITY")->FGetCurrValue(), "O");
  const std::string after = Descr->GetDevStr();
  EXPECT_NE(after, before);
  EXPECT_NE(after.find('O'), std::string::npos) << after;
}
