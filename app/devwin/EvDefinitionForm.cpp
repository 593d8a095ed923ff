/*
 * Lists the event definitions of a device, or of a saved file, and exports the listed rows as
 * fixed-width text, CSV or clipboard text. RefreshData asks the device; its reply returns through
 * WndProc to ShowDefsText, which parses it, shows it and then stores it as the device's
 * definitions file. A window opened on a file goes through LoadDefsFile and meets the same path at
 * ShowDefs. The parsed list is not kept, so the exports read the cells back and depend on the
 * column order. InitEvDefinitionForm registers the texts and both ways of opening the window.
 */
#include "EvDefinitionForm.h"

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Cp1250.h"
#include "DialogService.h"
#include "DoObj.h"
#include "ExtIniFile.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "SafeFile.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "WindowKinds.h"
#include "XmlTools.h"
#include "PaneText.h"

namespace corvanta {

namespace {

constexpr const char* kEvDefinitionFormGroup = "EventsDefUnit";
// Marks the reply to this window's own read. The events window uses the same number for its
// definitions reply, but each request names the Handle() of the window that sent it.
constexpr uint32_t WM_EVDEF_READ = 1349;
std::string EvDefinitionFormText(const char* Key) { return LangText(kEvDefinitionFormGroup, Key); }

// The bar is the button's Qt parent and deletes it, so the form's button pointers own nothing.
QToolButton* Button(QToolBar* Bar, const char* Name, QStyle::StandardPixmap Icon) {
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  b->setIcon(Bar->style()->standardIcon(Icon));
  b->setAutoRaise(true);
  Bar->addWidget(b);
  return b;
}

std::string Cell(const QTreeWidgetItem* Item, int Col) { return FromQ(Item->text(Col)); }

}  // namespace

// The cast prints a negative code as its 32-bit pattern: 26 gives "001A", -1 gives "FFFFFFFF".
// Eight digits and the terminator are the longest result, well within buf.
std::string EvDefHexCode(int32_t Code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(Code));
  return buf;
}

// Nothing is cut to fit: a longer code or description pushes the rest of the line to the right.
std::string EvDefTextLine(const std::string& Hex, const std::string& Descr, const std::string& Status) {
  // Widths count the bytes of the code-page form, as the file holds them.
  std::string hex = Utf8ToCp1250(Hex), descr = Utf8ToCp1250(Descr);
  if (hex.size() < 4) hex.insert(0, 4 - hex.size(), ' ');
  // "Start" gets 45 spaces here, so the status begins at the same byte for descriptions of up to
  // 50 bytes.
  if (descr.size() < 50) descr.resize(50, ' ');
  return hex + " : " + descr + " " + Utf8ToCp1250(Status);
}

// Code 26 with description "Start" gives "26;7;Start", and with status "OK" it gives
// "26;7;Start;OK". An empty status drops its separator too, so such a line has one field less.
std::string EvDefCsvLine(const std::string& Code, const std::string& Descr, const std::string& Status) {
  std::string line = Utf8ToCp1250(Code) + ";7;" + Utf8ToCp1250(Descr);
  if (!Status.empty()) line += ";" + Utf8ToCp1250(Status);
  return line;
}

TEvDefinitionForm::TEvDefinitionForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("EvDefinitionForm");
  QToolBar* bar = ChildToolBar();
  CopyClipboardBtn = Button(bar, "CopyClipboardBtn", QStyle::SP_FileDialogContentsView);
  bar->addSeparator();
  SaveAsText = Button(bar, "SaveAsText", QStyle::SP_DialogSaveButton);
  SaveAsCSV = Button(bar, "SaveAsCSV", QStyle::SP_FileDialogDetailedView);
  EvDefList = new QTreeWidget(Client());
  EvDefList->setObjectName("EvDefList");
  EvDefList->setRootIsDecorated(false);
  EvDefList->setSelectionBehavior(QAbstractItemView::SelectRows);
  EvDefList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Holds until ApplyAppFont puts the application's list font in its place.
  EvDefList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // ShowDefs fills the cells in this order and Export picks them by number, so a moved column must
  // be changed in all three places and in AfterShow. The texts here are start values that
  // AfterShow replaces with those of the active language.
  EvDefList->setHeaderLabels({"Kod", "Kod (Hex)", "Priorytet", "Opis", "Status"});
  EvDefList->header()->resizeSection(1, 100);
  EvDefList->header()->resizeSection(2, 90);
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(EvDefList);
  connect(CopyClipboardBtn, &QToolButton::clicked, this, [this] { CopyClipboardBtnClick(); });
  connect(SaveAsText, &QToolButton::clicked, this, [this] { SaveAsTextClick(); });
  connect(SaveAsCSV, &QToolButton::clicked, this, [this] { SaveAsCSVClick(); });
  resize(600, 400);
}

// Only sends the request; the rows change when the reply reaches WndProc. A window without a
// device does nothing here and keeps its rows.
void TEvDefinitionForm::RefreshData() {
  if (Device) Track(Device->ReadEventDefs(MakeDoTarget(Handle(), WM_EVDEF_READ)));
}

void TEvDefinitionForm::WndProc(TGuiMessage& Message) {
  if (Message.Msg != WM_EVDEF_READ) {
    TTrvkParentForm::WndProc(Message);
    return;
  }
  TDoObject* job = JobOf(Message);
  // A non-zero LParam marks a failed read: the rows and the stored file stay as they are, yet the
  // job still goes to Handled below.
  if (job && Message.LParam == 0) ShowDefsText(job->GetOutStr());
  Handled(job);
}

// Exceptions from parsing, showing or saving end in one message and false.
bool TEvDefinitionForm::ShowDefsText(const std::string& Text) {
  try {
    auto list = LoadReply<TXEvDefList>(Text, [this](const std::string& m) { MsgOut(m); });
    // Showing comes before saving: a list that ShowDefs refuses throws here, before the device's
    // stored file is overwritten.
    ShowDefs(*list);
    std::string file;
    if (Device) Device->GetEvDefFileName(file);
    // A throw at this point also returns false, though the new rows are already on show.
    if (!file.empty()) list->SaveToFile(file);
    return true;
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(GetDeviceName(), EvDefinitionFormText("ERROR") + ": " + e.what()));
    return false;
  }
}

// A file that cannot be loaded leaves rows and caption untouched. Nothing is written to the
// device's definitions file on this path.
bool TEvDefinitionForm::LoadDefsFile(const std::string& FileName) {
  auto list = NewNode<TXEvDefList>(nullptr, {}, [this](const std::string& m) { MsgOut(m); });
  if (!list->LoadFromFile(FileName)) {
    MsgOut(PaneErrorLine(FileName, EvDefinitionFormText("ERROR")));
    return false;
  }
  ShowDefs(*list);
  SetCaptionText(FileName);
  UpdateCaption();
  return true;
}

void TEvDefinitionForm::ShowDefs(const TXEvDefList& List) {
  // Every row read before the list is touched: a list with an element that is no
  // definition is refused whole and leaves the rows shown.
  std::vector<QStringList> cells;
  for (size_t i = 0; i < List.ChildCount(); ++i) {
    const TXEvDef* d = List.GetItem(i);
    // Code fills two columns, decimal for the CSV export and hexadecimal for the text export.
    cells.push_back(QStringList{QString::number(d->Code()), ToQ(EvDefHexCode(d->Code())), QString::number(d->Priority),
                                ToQ(d->Txt), ToQ(d->Status)});
  }
  QList<QTreeWidgetItem*> rows;
  for (const QStringList& c : cells) rows.push_back(new QTreeWidgetItem(c));
  // Painting is held back while the rows are swapped, so the emptied list is not drawn in between.
  // It must be switched on again at the end.
  EvDefList->setUpdatesEnabled(false);
  EvDefList->clear();
  // The tree takes ownership of the items here, and clear() deletes them at the next call.
  EvDefList->addTopLevelItems(rows);
  // Only description and status are fitted to their texts; the first three columns keep the widths
  // set by the user or the layout.
  EvDefList->resizeColumnToContents(3);
  EvDefList->resizeColumnToContents(4);
  EvDefList->setUpdatesEnabled(true);
}

// Text lines take the hexadecimal code (column 1) and CSV lines the decimal one (column 0); the
// priority goes into neither. The last line is ended like the others, and an empty list gives an
// empty string.
std::string TEvDefinitionForm::Export(bool Csv) const {
  std::string out;
  for (int i = 0; i < EvDefList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* r = EvDefList->topLevelItem(i);
    out += (Csv ? EvDefCsvLine(Cell(r, 0), Cell(r, 3), Cell(r, 4)) : EvDefTextLine(Cell(r, 1), Cell(r, 3), Cell(r, 4))) +
           "\r\n";
  }
  return out;
}

void TEvDefinitionForm::CopyClipboardBtnClick() {
  // The export is in code page 1250 while the clipboard takes Unicode text, hence the way back
  // through UTF-8. Pasted lines keep the padding of the text file.
  QApplication::clipboard()->setText(ToQ(Cp1250ToUtf8(TextExport())));
}

// Bytes are built by the caller before the dialog opens, so the file holds the rows as they were
// at the click even if a reply changes the list meanwhile.
void TEvDefinitionForm::SaveExport(const std::string& Ext, const char* FilterKey, const std::string& Bytes) {
  TFileDialogRequest r;
  r.Filter = EvDefinitionFormText(FilterKey);
  r.DefaultExt = Ext;
  r.OverwritePrompt = true;
  // A cancelled dialog or an empty name ends the save without a message.
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return;
  try {
    WriteFileSafely(r.FileName, Bytes);
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(r.FileName, EvDefinitionFormText("ERROR") + ": " + e.what()));
  }
}

void TEvDefinitionForm::SaveAsTextClick() { SaveExport("txt", "TEXT_FILTER", TextExport()); }
void TEvDefinitionForm::SaveAsCSVClick() { SaveExport("csv", "CSV_FILTER", CsvExport()); }

void TEvDefinitionForm::GetCaption(std::string& Caption) { Caption = EvDefinitionFormText("TXT_Caption") + ": " + GetDeviceName(); }

void TEvDefinitionForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::LoadLayout(Ini, Section);
  std::vector<int> widths;
  for (int i = 0; i < EvDefList->columnCount(); ++i) widths.push_back(EvDefList->columnWidth(i));
  Ini.ReadListViewColWidths(Section, "List", widths);
  // Guards against a vector that comes back with another length, and negative widths are passed
  // over: {100, -1, 90} sets columns 0 and 2 and leaves the others.
  for (int i = 0; i < EvDefList->columnCount() && i < static_cast<int>(widths.size()); ++i)
    if (widths[size_t(i)] >= 0) EvDefList->setColumnWidth(i, widths[size_t(i)]);
}

void TEvDefinitionForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::SaveLayout(Ini, Section);
  std::vector<int> widths;
  for (int i = 0; i < EvDefList->columnCount(); ++i) widths.push_back(EvDefList->columnWidth(i));
  // Section and the name "List" must match those in LoadLayout, or the saved widths are not found.
  Ini.WriteListViewColWidths(Section, "List", widths);
}

void TEvDefinitionForm::ApplyAppFont(const TAppFont& AppFont) { EvDefList->setFont(ToQFont(AppFont.ListFont)); }

void TEvDefinitionForm::AfterShow() {
  CopyClipboardBtn->setToolTip(ToQ(EvDefinitionFormText("TXT_Kopiuj")));
  SaveAsText->setToolTip(ToQ(EvDefinitionFormText("TXT_ZapiszTxt")));
  SaveAsCSV->setToolTip(ToQ(EvDefinitionFormText("SAVE_TO_CSV_HINT")));
  // The texts must stand in the column order of the constructor.
  EvDefList->setHeaderLabels({ToQ(EvDefinitionFormText("TXT_Kod")), ToQ(EvDefinitionFormText("TXT_KodHex")), ToQ(EvDefinitionFormText("TXT_Priorytet")), ToQ(EvDefinitionFormText("TXT_Opis")),
                              ToQ(EvDefinitionFormText("TXT_Status"))});
}

void InitEvDefinitionForm() {
  // The keys are those passed to EvDefinitionFormText above, so a renamed key must change in both
  // places. The two filter texts are pairs of label and mask, parted by "|".
  static constexpr TLangText texts[] = {{"TXT_Kopiuj", "Kopiuj do schowka"},
                                        {"TXT_ZapiszTxt", "Zapisz do pliku tekstowego"},
                                        {"TXT_Kod", "Kod"},
                                        {"TXT_KodHex", "Kod (Hex)"},
                                        {"TXT_Priorytet", "Priorytet"},
                                        {"TXT_Opis", "Opis"},
                                        {"TXT_Status", "Status"},
                                        {"TXT_Caption", "Definicja zdarzeń"},
                                        {"SAVE_TO_CSV_HINT", "Zapisz do pliku CSV"},
                                        {"TEXT_FILTER", "Pliki tekstowe|*.txt|Wszystkie pliki|*.*"},
                                        {"CSV_FILTER", "Pliki CSV |*.csv|Wszystkie pliki|*.*"},
                                        {"ERROR", "Błąd"}};
  RegisterLangGroup(kEvDefinitionFormGroup, texts);

  TDevWindowKindDef dev;
  dev.Create = [](QWidget* Owner, TVCLDevice& Device, TLoadedAction*) -> TSmartMDIChildForm* {
    auto* w = new TEvDefinitionForm(Owner);
    w->DeviceBound = true;
    w->SetDevice(&Device);
    return w;
  };
  // The callbacks get the base class; the cast makes them pass over a window of another type.
  dev.Refresh = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TEvDefinitionForm*>(&W)) w->RefreshData();
  };
  dev.Unbind = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TEvDefinitionForm*>(&W)) w->ClearDevice();
  };
  RegisterDevWindowKind(TDevWindowKind::EvDefinitions, std::move(dev));

  TWindowKindDef file;
  file.Create = [](QWidget* Owner) -> TSmartMDIChildForm* { return new TEvDefinitionForm(Owner); };
  // True says only that the window is of this type; Name may come back empty when it shows no
  // file.
  file.ShownFile = [](TSmartMDIChildForm& W, std::string& Name) {
    auto* w = dynamic_cast<TEvDefinitionForm*>(&W);
    if (w) Name = w->FileName;
    return w != nullptr;
  };
  // The result of LoadDefsFile is dropped because it has already reported a failure in the window.
  file.Open = [](TSmartMDIChildForm& W, const std::string& Name, int) {
    if (auto* w = dynamic_cast<TEvDefinitionForm*>(&W)) w->LoadDefsFile(Name);
  };
  RegisterWindowKind(TWindowKind::EvDefinitions, std::move(file));
}

}  // namespace corvanta
