#pragma once
// The kinds of child window the main window opens files in. Each windowed subsystem
// registers its kinds at start-up (the viewers, the configuration editor, the event
// definitions window); the main window finds an open window of a kind showing a file
// and makes new ones through this table only.
#include <QSize>
#include <functional>
#include <string>

class QWidget;

namespace corvanta {

class TSmartMDIChildForm;

enum class TWindowKind { Viewer1, Viewer2, CfgEditor, EvDefinitions, Events };

struct TWindowKindDef {
  // A new window of the kind (not yet shown).
  std::function<TSmartMDIChildForm*(QWidget* Owner)> Create;
  // True when Window is of this kind; FileName gets the file it shows.
  std::function<bool(TSmartMDIChildForm& Window, std::string& FileName)> ShownFile;
  // Loads FileName into a new window of the kind (ParserIndex -1: detect the format).
  std::function<void(TSmartMDIChildForm& Window, const std::string& FileName, int ParserIndex)> Open;
  // Takes the program settings again after the settings dialog (optional).
  std::function<void(TSmartMDIChildForm& Window)> ApplySettings{};
};

// Closes Window (a new one) once it is on the screen: the window made for a load the
// user cancelled, which shows nothing.
void CloseWhenShown(TSmartMDIChildForm& Window);

// The kind of a viewer class TForm with GetFileName() and OpenFileAs(FileName, ParserIndex).
// InitialSize (optional) gives a new window its size in its owner. A viewer that says
// whether the user cancelled its load (LoadCancelled()) and shows no file then goes, so
// that the program is as it was.
template <class TForm>
TWindowKindDef ViewerWindowKind(QSize (*InitialSize)(QWidget* Owner) = nullptr) {
  TWindowKindDef def;
  def.Create = [InitialSize](QWidget* Owner) -> TSmartMDIChildForm* {
    auto* w = new TForm(Owner);
    if (InitialSize) w->resize(InitialSize(Owner));
    return w;
  };
  def.ShownFile = [](TSmartMDIChildForm& W, std::string& FileName) {
    auto* w = dynamic_cast<TForm*>(&W);
    if (w) FileName = w->GetFileName();
    return w != nullptr;
  };
  def.Open = [](TSmartMDIChildForm& W, const std::string& FileName, int ParserIndex) {
    auto* w = dynamic_cast<TForm*>(&W);
    if (!w || w->OpenFileAs(FileName, ParserIndex)) return;
    // A window made for a load that was cancelled or failed (its reason already said)
    // would stay behind empty: it goes.
    if (w->GetFileName().empty()) CloseWhenShown(*w);
  };
  return def;
}

// Replaces what was registered for Kind (an empty definition removes it).
void RegisterWindowKind(TWindowKind Kind, TWindowKindDef Def);
// nullptr when no subsystem registered the kind.
const TWindowKindDef* FindWindowKind(TWindowKind Kind);
// Window takes the program settings again through the ApplySettings of its kind, if any.
void ApplyWindowSettings(TSmartMDIChildForm& Window);

}  // namespace corvanta
