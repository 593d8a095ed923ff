// The user guide's topics: every help context and every named window leads to a page and
// an anchor the shipped guide has, in each of its languages, and every link between its
// pages leads somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "HelpTopics.h"
#include "TempDir.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// The guide is looked up beside the shared data folder, so the first two tests read the real pages
// and not pages made for the test.
const std::string kGuide = std::string(CORVANTA_SHARED_DATA) + "/../help";
const char* const kLanguages[] = {"pl", "en"};

// Binary mode keeps the bytes as they are stored. A file that cannot be opened gives an empty text
// and no exception, so the failure shows up in the check that searches the text.
std::string ReadText(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty anchor means the page as a whole and passes with no search. Otherwise the match is
// literal: the name in double quotes must be the tag's only attribute, so an anchor given by id,
// or with a further attribute, is not found.
bool HasAnchor(const std::string& Page, const std::string& Anchor) {
  return Anchor.empty() || Page.find("<a name=\"" + Anchor + "\">") != std::string::npos;
}

}  // namespace

TEST(HelpTopicsTest, EveryContextAndWindowHasItsTopicInEveryLanguage) {
  const int contexts[] = {hcContents,     hcMainWindow,  hcSettings,        hcDeviceTree,  hcAddDevice,
                          hcDeviceWindows, hcRecordings, hcViewer,          hcChart,       hcRecordingEditor,
                          hcOlderViewer,  hcFaultLocation, hcConfigEditor,  hcTextWindow,  hcTranslator};
  for (const char* language : kLanguages)
    for (int context : contexts) {
      const THelpTopic topic = HelpFile(kGuide, language, context);
      // ASSERT ends the test here because the checks below need a page to read.
      ASSERT_FALSE(topic.Page.empty()) << language << " " << context;
      // HelpFile may answer with another language's page, as the last test shows. Without this
      // check a page missing in one language would pass unnoticed.
      EXPECT_NE(topic.Page.find(std::string("/") + language + "/"), std::string::npos) << topic.Page;
      EXPECT_TRUE(HasAnchor(ReadText(topic.Page), topic.Anchor)) << topic.Page << "#" << topic.Anchor;
    }
  const struct {
    const char* Form;
    int Context;
  } forms[] = {{"MainForm", hcMainWindow},          {"UstProgDlg", hcSettings},
               {"QvViewComtradeForm", hcViewer},     {"ViewComtradeForm", hcOlderViewer},
               {"RzkListForm", hcRecordings},        {"XCfgEditForm", hcConfigEditor},
               {"EditTextForm", hcTextWindow},       {"StatusForm", hcDeviceWindows},
               {"ComtradeEditForm", hcRecordingEditor}, {"frmFaultLoc", hcFaultLocation},
               {"NoSuchForm", hcContents}};
  // The last row has an unknown form name, which must lead to the contents.
  for (const auto& f : forms) EXPECT_EQ(FormHelpContext(f.Form), f.Context) << f.Form;
  // HelpTopic gives the bare page name, without folder or language, and an unknown context gets
  // the index page.
  EXPECT_EQ(HelpTopic(12345).Page, "index.html");
  EXPECT_EQ(HelpTopic(hcSettings).Anchor, "settings");
}

TEST(HelpTopicsTest, EveryLinkOfTheGuideLeadsToAPageAndAnchorOfItsLanguage) {
  std::set<std::string> pages[2];
  for (int l = 0; l < 2; ++l) {
    const fs::path folder = fs::path(kGuide) / kLanguages[l];
    for (const auto& e : fs::directory_iterator(folder)) pages[l].insert(e.path().filename().string());
    // With an empty folder the loops below would pass without having checked anything.
    ASSERT_FALSE(pages[l].empty());
    // Group 1 is the page and group 3 the anchor without its hash sign. A link to
    // main.html#settings gives main.html and settings; a link to #settings alone leaves group 1
    // empty and means the page it stands on.
    const std::regex link("href=\"([^\"#]*)(#([^\"]*))?\"");
    for (const std::string& page : pages[l]) {
      const std::string text = ReadText(folder / page);
      // Whatever lies in the folder is taken for a page, so an image or a style sheet put there
      // would fail this check.
      EXPECT_NE(text.find("<title>"), std::string::npos) << page;
      // The iterators point into text, which therefore has to be a named string that outlives the
      // loop.
      for (auto m = std::sregex_iterator(text.begin(), text.end(), link); m != std::sregex_iterator(); ++m) {
        const std::string target = (*m)[1].str().empty() ? page : (*m)[1].str();
        ASSERT_TRUE(fs::is_regular_file(folder / target)) << kLanguages[l] << "/" << page << " -> " << target;
        EXPECT_TRUE(HasAnchor(ReadText(folder / target), (*m)[3].str()))
            << kLanguages[l] << "/" << page << " -> " << target << "#" << (*m)[3].str();
      }
    }
  }
  // Each language has every page.
  EXPECT_EQ(pages[0], pages[1]);
}

TEST(HelpTopicsTest, ALanguageWithoutItsOwnGuideReadsTheEnglishThenThePolish) {
  TempDir dir;
  const fs::path root = dir.Path;
  fs::create_directories(root / "pl");
  // The temporary stream is closed at the end of the statement, so the page is complete before
  // HelpFile looks for it.
  std::ofstream(root / "pl" / "main.html") << "<a name=\"settings\"></a>";
  struct {
    const char* Code;
    const char* Folder;
  } cases[] = {{"pl", "pl"}, {"de", "pl"}, {"", "pl"}};
  // Only the Polish folder exists so far, so an unknown language and an empty code both end there.
  for (const auto& c : cases)
    EXPECT_EQ(HelpFile(root.string(), c.Code, hcSettings).Page, (root / c.Folder / "main.html").string()) << c.Code;
  fs::create_directories(root / "en");
  std::ofstream(root / "en" / "main.html") << "<a name=\"settings\"></a>";
  // With both folders present, de moves from the Polish page to the English one, while pl keeps
  // its own.
  EXPECT_EQ(HelpFile(root.string(), "de", hcSettings).Page, (root / "en" / "main.html").string());
  EXPECT_EQ(HelpFile(root.string(), "pl", hcSettings).Page, (root / "pl" / "main.html").string());
  EXPECT_EQ(HelpFile(root.string(), "de", hcSettings).Anchor, "settings");
  // A folder without the page: no guide.
  EXPECT_TRUE(HelpFile(root.string(), "en", hcTranslator).Page.empty());
  EXPECT_TRUE(HelpFile((root / "none").string(), "en", hcMainWindow).Page.empty());
}
