// Fuzz target of a configuration file as the configuration editor opens it: any bytes
// as a ".set" file must be shown by the real editor panel or refused with a message,
// never a crash, a hang or memory without bound. A file it shows is shown group by
// group, as a form and as a data sheet, saved, and the saved file compares equal with
// the tree and loads again into the same text. The panel is the program's own, without
// a display (Qt's offscreen platform); its questions and messages are answered by a
// dialog service that shows nothing. A save stamps the tree with its time, which the
// comparisons leave out; a tree with a setting that its path does not name alone (no
// name, or two of one name in a group) is not compared.
//
// The input: the file's bytes.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>


#include "FuzzApplication.h"
#include "FuzzFolder.h"
#include "SystemLeaks.h"
#include "SettingsTools.h"
#include "XCfgCpxBox.h"
#include "XObject.h"

using namespace corvanta;

namespace {

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

// Answers every question with its default and every file or choice with "cancelled".
class TNoDialogs : public TDialogService {
public:
  TModalResult MessageDlg(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons Buttons,
                          TModalResult Default) override {
    if (Default != mrNone) return Default;
    return Buttons == mbYesNo || Buttons == mbYesNoCancel ? mrNo : mrOk;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
  bool OpenFile(TFileDialogRequest&) override { return false; }
  bool SaveFile(TFileDialogRequest&) override { return false; }
  bool SelectFolder(const std::string&, std::string&) override { return false; }
  bool ChooseFont(TFontInfo&) override { return false; }
  bool ChooseColor(int32_t&) override { return false; }

protected:
  int RunModal(QDialog&) override { return 0; }
};

void Write(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data),
                                                                  std::streamsize(Size));
}

// The tree as a save writes it, without the time of the save that it is stamped with.
std::string Saved(TXCfgCpxBox& Box) {
  std::ostringstream out;
  Box.SaveToStream(out);
  std::string text = out.str();
  const std::string stamp = " BILD_TIME=\"";
  for (size_t at; (at = text.find(stamp)) != std::string::npos;) {
    const size_t end = text.find('"', at + stamp.size());
    text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return text;
}

// A child without a name, or two children of one group with the same name (in any
// letter case): settings are compared by their paths, which do not tell them apart, so
// such a tree need not compare equal to itself.
bool HasUnnamed(const TSettGroup& Group) {
  std::set<std::string> names;
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    std::string name = Group.FGetChilds(i)->AttribValueDef("NAME", "");
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty() || !names.insert(name).second) return true;
    if (Group.IsGroup(i) && HasUnnamed(*Group.FGetSettGroup(i))) return true;
  }
  return false;
}

// Every group of the tree shown, at most Limit of them.
void ShowGroups(TXCfgCpxBox& Box, TSettGroup& Group, int& Limit) {
  for (size_t i = 0; i < Group.ChildCount() && Limit > 0; ++i) {
    if (!Group.IsGroup(i)) continue;
    --Limit;
    Box.SelectGroup(Group.FGetSettGroup(i));
    ShowGroups(Box, *Group.FGetSettGroup(i), Limit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No display, and the user's folders only in a folder of this run.
  fuzz::UseFuzzFolderAsHome("cfgfilefuzz");
  (void)fuzz::FuzzApplication("cfgfile_fuzz");
  InitXObject();
  InitSettingsTools();
  static TNoDialogs dialogs;
  SetDialogService(&dialogs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::FuzzFolder("cfgfilefuzz");
  const std::string file = folder + "/in.set", saved = folder + "/saved.set";
  Write(file, data, size);
  {
    TXCfgCpxBox box;
    box.MsgOut = [](const std::string&) {};
    box.resize(640, 480);
    if (box.LoadFromFile(file)) {
      for (TViewStyle style : {vsForm, vsDataSheet}) {
        box.SetViewStyle(style);
        int limit = 50;
        ShowGroups(box, box.SettGroup(), limit);
      }
      box.SaveToFile(saved);
      const std::string text = Saved(box);
      Check(box.CompareWithFile(saved, false) || HasUnnamed(box.SettGroup()));
      // What was saved reads back into the same tree.
      TXCfgCpxBox again;
      again.MsgOut = [](const std::string&) {};
      Check(again.LoadFromFile(saved));
      Check(Saved(again) == text);
    }
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
