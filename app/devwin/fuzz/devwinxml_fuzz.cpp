// Fuzz target of the device windows' reading of what a driver answers: any text, as
// the status, versions, event definitions, events or measurement definition of a
// device, must be shown by the real window or refused with a message, never a crash, a
// hang or memory without bound; a measurement block of any length must fill the views
// or mark them not valid, never read past its end. The windows are the program's own,
// built with its start-up, without a display (Qt's offscreen platform) and without a
// device; what they show is then read as the user takes it (texts, exports, the events
// file written back and read again).
//
// The input: a byte that chooses the window (modulo 5: status, versions, event
// definitions, events with definitions, measurements), then the reply's text. The
// events and measurements take a second text after the first zero byte: the event
// definitions, and the measurement block (binary).

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QTextEdit>
#include <QTreeWidget>

#include "EvDefinitionForm.h"
#include "EventsFormList.h"
#include "Exception.h"
#include "FuzzApplication.h"
#include "FuzzFolder.h"
#include "SystemLeaks.h"
#include "MeasCpxBox.h"
#include "ProgramUnits.h"
#include "ReplyDocument.h"
#include "StatusForm.h"
#include "VerInfoForm.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

enum : uint8_t { wStatus, wVersions, wEvDefs, wEvents, wMeasure, wCount };

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

void Quiet(const std::string&) {}

// The events reply into the list, with the definitions when they read; the list as the
// user takes it, and its events file read back into a list of the same events.
void Events(const std::string& Reply, const std::string& Defs) {
  std::unique_ptr<TXEvDefList> defs;
  try {
    defs = LoadReply<TXEvDefList>(Defs, Quiet);
  } catch (const Exception&) {
  }
  std::unique_ptr<TXEventList> list;
  try {
    list = LoadReply<TXEventList>(Reply, Quiet);
  } catch (const Exception&) {
    return;
  }
  TEventList events;
  size_t taken = 0;
  try {
    // An event whose number does not read is said, as the window says it.
    taken = events.AddEventList(false, *list, defs.get());
  } catch (const Exception&) {
    return;
  }
  Check(taken <= list->ChildCount() && events.Count() == taken);
  for (int col = 0; col < 6; ++col) {
    events.HeaderClick(col);
    bool red = false;
    for (int row = 0; row < int(events.Count()); ++row) (void)events.CellText(row, col, red);
  }
  (void)events.TextFile();
  TTextStream text;
  events.ToXml()->SaveToStream(text, true, 0, true);
  TEventList again;
  Check(again.AddEventList(true, *LoadReply<TXEventList>(text.Data(), Quiet), defs.get()) == events.Count());
}

void Measure(const std::string& Def, const std::string& Block) {
  TXMeasCpxBox box;
  box.MsgOut = Quiet;
  box.LoadDef(Def);
  if (!box.HasItems()) return;
  // What the data cannot fill is said, as the window says it.
  try {
    box.ShowData(true, &Block);
  } catch (const Exception&) {
  }
  box.ShowData(false, nullptr);
  for (int columns = 1; columns <= 5; columns += 4) {
    box.SetColumnCount(columns);
    box.Relayout();
  }
}

// One reply in the window of Kind.
void Show(uint8_t Kind, const std::string& Text) {
  const size_t zero = Text.find('\0');
  const std::string first = Text.substr(0, zero);
  const std::string second = zero == std::string::npos ? std::string() : Text.substr(zero + 1);
  switch (Kind % wCount) {
    case wStatus: {
      TStatusForm form;
      try {
        form.ShowStatus(Text);
      } catch (const Exception&) {
        Check(form.RichEdit->toPlainText().isEmpty());
      }
      break;
    }
    case wVersions: {
      TVerInfoForm form;
      try {
        form.ShowVersions(Text);
        (void)form.ClipboardText();
      } catch (const Exception&) {
        Check(form.ItemView->topLevelItemCount() == 0);
      }
      break;
    }
    case wEvDefs: {
      TEvDefinitionForm form;
      if (form.ShowDefsText(Text)) {
        (void)form.TextExport();
        (void)form.CsvExport();
      }
      break;
    }
    case wEvents: Events(first, second); break;
    case wMeasure: Measure(first, second); break;
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No display, and the user's folders only in a folder of this run.
  fuzz::UseFuzzFolderAsHome("devwinxmlfuzz");
  (void)fuzz::FuzzApplication("devwinxml_fuzz");
  InitProgramUnits();
  // Each window once, Polish letters included, so that what Qt and the font library set
  // up and keep at their first use of a widget, font or style is in place before the
  // first input (it would count as a leak there).
  Show(wStatus, "<STATUS_LIST><STATUS_ITEM INAME=\"a\" IVALUE=\"b\"/></STATUS_LIST>");
  Show(wVersions, "<VER_INFO_LIST><VER_INFO_ITEM NAME=\"A\" VER=\"1\" REV=\"0\"/></VER_INFO_LIST>");
  const std::string defs = "<EVDEF_LIST><EVDEF_ITEM NAME=\"1\" TEXT=\"Błąd zasilania\" PRIO=\"1\" STATUS=\"ąćęłńóśźż\"/></EVDEF_LIST>";
  Show(wEvDefs, defs);
  Show(wEvents, "<EVENTS_LIST><EVENTS_ITEM NAME=\"1\" CODE=\"1\"/></EVENTS_LIST>" + std::string(1, '\0') + defs);
  Show(wMeasure, "<GROUP NAME=\"M\"><ITEM NAME=\"A\" TYPE=\"BOOL\" STT_TYPE=\"ppWBOOL\" VALUE=\"0\"/></GROUP>" +
                     std::string(1, '\0') + "\x01");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Show(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
