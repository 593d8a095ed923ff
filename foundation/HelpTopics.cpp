/*
 * Two constant tables drive the user guide: one ties a help context to a page and anchor, the
 * other a window's form name to a context. A window's help is found in steps: FormHelpContext
 * turns the name into a context, HelpTopic turns that into a relative page, and HelpFile looks for
 * the page on disk. The tables never change, so the calls share no state.
 */
#include "HelpTopics.h"

#include <filesystem>
#include <system_error>

namespace corvanta {

namespace {

struct TTopicRow {
  int Context;
  const char* Page;
  const char* Anchor;
};

constexpr TTopicRow kTopics[] = {
    {hcContents, "index.html", ""},
    {hcMainWindow, "main.html", "window"},
    {hcSettings, "main.html", "settings"},
    {hcDeviceTree, "main.html", "tree"},
    {hcAddDevice, "devices.html", "add"},
    {hcDeviceWindows, "devices.html", "windows"},
    {hcRecordings, "recordings.html", "list"},
    {hcViewer, "recordings.html", "viewer"},
    {hcChart, "recordings.html", "chart"},
    {hcRecordingEditor, "recordings.html", "editor"},
    {hcOlderViewer, "recordings.html", "older"},
    {hcFaultLocation, "faultloc.html", ""},
    {hcConfigEditor, "cfgedit.html", ""},
    {hcTextWindow, "cfgedit.html", "text"},
    {hcTranslator, "translator.html", ""},
};

struct TFormRow {
  const char* Form;
  int Context;
};

constexpr TFormRow kForms[] = {
    {"MainForm", hcMainWindow},
    {"UstProgDlg", hcSettings},
    {"AddDevForm", hcAddDevice},
    {"EditConnParamForm", hcAddDevice},
    {"StatusForm", hcDeviceWindows},
    {"VerInfoForm", hcDeviceWindows},
    {"ActionListForm", hcDeviceWindows},
    {"MeasureForm", hcDeviceWindows},
    {"EventsForm", hcDeviceWindows},
    {"EvDefinitionForm", hcDeviceWindows},
    {"SetTimeForm", hcDeviceWindows},
    {"RzkListForm", hcRecordings},
    {"QvViewComtradeForm", hcViewer},
    {"ViewComtradeForm", hcOlderViewer},
    {"ComtradeEditForm", hcRecordingEditor},
    {"XCfgEditForm", hcConfigEditor},
    {"EditTextForm", hcTextWindow},
    {"frmFaultLoc", hcFaultLocation},
};

// The error_code overload does not throw, so a missing folder or refused access simply counts as
// no file.
bool IsFile(const std::filesystem::path& Path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path, ec);
}

}  // namespace

THelpTopic HelpTopic(int Context) {
  for (const TTopicRow& row : kTopics)
    if (row.Context == Context) return {row.Page, row.Anchor};
  // The fallback is the first row, so hcContents must stay at the top of kTopics.
  return {kTopics[0].Page, kTopics[0].Anchor};
}

int FormHelpContext(std::string_view FormName) {
  for (const TFormRow& row : kForms)
    if (FormName == row.Form) return row.Context;
  return hcContents;
}

THelpTopic HelpFile(const std::string& HelpFolder, const std::string& Code, int Context) {
  THelpTopic topic = HelpTopic(Context);
  // Existence is tested for the one page asked for, so a partly translated guide falls through to
  // English or Polish page by page.
  for (const std::string& language : {Code, std::string("en"), std::string("pl")}) {
    // An empty code would make the path HelpFolder/page, outside the language folders.
    if (language.empty()) continue;
    const std::filesystem::path page = std::filesystem::path(HelpFolder) / language / topic.Page;
    if (IsFile(page)) {
      topic.Page = page.string();
      return topic;
    }
  }
  return {};
}

}  // namespace corvanta
