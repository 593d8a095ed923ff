/*
 * Fills small report templates from a settings tree and compares the bytes handed to the output
 * callback with literals or a golden file. SetUp builds a tree with a MAIN group, whose settings
 * the templates reach as CFG.name, and a NET group they do not reach. Run writes the template,
 * executes a maker and leaves its output in Out and its outcome in Result and Error. The last test
 * goes through WriteReportFile, which returns the result code itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cp1250.h"
#include "DateTime.h"
#include "Exception.h"
#include "Language.h"
#include "ReportMaker.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlNode.h"

using namespace corvanta;

namespace {

const std::string kData = CORVANTA_TEST_DATA;

class ReportMakerTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    Root = NewNode<TSettGroup>(nullptr, "GROUP", [](const std::string&) {});
    Root->AttribSet("NAME", "Root");
    // Comes back as the first half of the nasz_znak field: 1234/2024.03.05.
    Root->FSetDevId("1234");
    TSettGroup* main = Root->AddGroup("MAIN", "Główne");
    main->AddStringSetting("NAME", "Nazwa", "Stacja Łódź", "", 40);
    // Value and default differ in both switches, so the y and n in the output can only come from
    // the current values.
    main->AddBoolSetting("ON", "Załączony", true, false);
    main->AddBoolSetting("REC", "Rejestracja", false, true);
    main->AddStringSetting("DIR", "Katalog", "C:\\dane{1}", "", 64);
    main->AddStringSetting("ID", "Identyfikator", "R-7", "", 16);
    Deflt = main->AddSetting("DEF", xmINT);
    Deflt->FSetDefValue("15");
    Root->AddGroup("NET")->AddStringSetting("HOST", "Host", "gpz", "", 16);
  }

  // Runs the maker on a template with these bytes; the output callback's calls come back.
  std::vector<std::string> Run(const std::string& Template, const std::string& ParamsFile = "") {
    WriteFileSafely(Tmp / "t.txt", Template);
    TReportMaker maker(Root.get(), Tmp / "t.txt", ParamsFile, [&](const std::string& s) { Out.push_back(s); });
    // Set before Execute, so that a field made from the date does not change with the day of the
    // run.
    maker.FReportTime = Date(2024, 3, 5);
    maker.Execute();
    Result = maker.FResult;
    Error = maker.FErrorText;
    // Out also holds the calls of earlier runs in the same test; clear it before running again.
    return Out;
  }

  static TDateTime Date(int y, int m, int d) {
    TDateTime t = 0;
    EXPECT_TRUE(TryEncodeDateTime({y, m, d, 10, 0, 0, 0}, t));
    return t;
  }

  std::string ParamsWith(const std::string& Lines) {
    WriteFileSafely(Tmp / "p.ini", "[PARAMS]\r\n" + Lines);
    return Tmp / "p.ini";
  }

  // Declared ahead of Root and so destroyed after it: the registries outlive the tree.
  TScopedRegNodeList Nodes;  // fresh registries for each test
  TScopedDictionary Dictionary;
  TempFolder Tmp;
  std::unique_ptr<TSettGroup> Root;
  TSettItem* Deflt = nullptr;
  std::vector<std::string> Out;
  // No maker result expected here is -1, so reading it before a run cannot pass for success.
  int Result = -1;
  std::string Error;
};

// Text templates: the bytes outside fields stay, values arrive in code page 1250.
TEST_F(ReportMakerTest, FillsTextTemplateFieldByField) {
  struct Case {
    std::string Template, Params, Expected;
  };
  // A parameter wins over the tree and answers under any prefix: with ID=12 both CFG.ID and
  // OTHER.ID give 12. Without it a bare ID stays unresolved, although MAIN has one. The built-in
  // nasz_znak wins over a parameter of that name. A field ends at the first closing mark, so in
  // the nested case the name is CFG.$$<CFG.ID and the last >$$ is copied as text.
  const Case cases[] = {
      {"no fields \xb3\r\n$$<open", "", "no fields \xb3\r\n$$<open"},
      {"[$$<CFG.ON>$$][$$<CFG.REC>$$]", "", "[y][n]"},
      {"$$<CFG.NAME>$$", "", "Stacja \xa3\xf3" "d\x9f"},
      {"$$<cfg.NAME>$$|$$<Cfg.ID>$$", "", "Stacja \xa3\xf3" "d\x9f|R-7"},
      {"$$<CFG.DEF>$$", "", "15"},
      {"$$<CFG.XYZ>$$ $$<CFG.HOST>$$", "", "CFG.XYZ=??? CFG.HOST=???"},
      {"$$<ID>$$ $$<NET.HOST>$$", "", "ID=??? NET.HOST=???"},
      {"$$<CFG.ID>$$ $$<CFG.ON>$$", "ID=12\r\nON=tak\r\n", "12 tak"},
      {"$$<OTHER.ID>$$ $$<ID>$$ $$<CFG.XYZ>$$", "ID=12\r\n", "12 12 CFG.XYZ=???"},
      {"$$<nasz_znak>$$", "NASZ_ZNAK=x\r\n", "1234/2024.03.05"},
      {"$$<CFG.DIR>$$", "", "C:\\dane{1}"},
      {"$$<CFG.$$<CFG.ID>$$>$$", "", "CFG.$$<CFG.ID=?" "?" "?>$$"},
  };
  for (const Case& c : cases) {
    Out.clear();
    Run(c.Template, c.Params.empty() ? "" : ParamsWith(c.Params));
    EXPECT_EQ(Result, 0) << c.Template;
    ASSERT_EQ(Out.size(), 1u) << c.Template;
    EXPECT_EQ(Out[0], c.Expected) << c.Template;
  }
}

TEST_F(ReportMakerTest, ResolveFieldSaysWhetherItFoundAValue) {
  TReportMaker maker(Root.get(), "", ParamsWith("X=1\r\n"), nullptr);
  struct Case {
    std::string Name, Value;
    bool Found;
  };
  const Case cases[] = {
      {"CFG.NAME", "Stacja Łódź", true}, {"CFG.ON", "y", true}, {"X", "1", true},
      {"CFG.X", "1", true}, {"CFG.NOPE", "CFG.NOPE=???", false}, {"NOPE", "NOPE=???", false},
  };
  for (const Case& c : cases) {
    // The caller puts the fallback text in first; a name that is not found must leave it alone. A
    // found value is still UTF-8 here, so the code page is applied after this step.
    std::string v = c.Name + "=???";
    EXPECT_EQ(maker.ResolveField(c.Name, v), c.Found) << c.Name;
    EXPECT_EQ(v, c.Value) << c.Name;
  }
}

TEST_F(ReportMakerTest, TreeWithoutMainGroupLeavesFieldsUnresolved) {
  Root = NewNode<TSettGroup>(nullptr, "GROUP", [](const std::string&) {});
  Root->AddGroup("NET")->AddStringSetting("ID", "Id", "7", "", 8);
  EXPECT_EQ(Run("$$<CFG.ID>$$"), std::vector<std::string>{"CFG.ID=???"});
}

TEST_F(ReportMakerTest, RtfTemplateGetsEscapedValuesInCodePage1250) {
  std::string out;
  // The pieces are joined, so the comparison does not depend on how many calls the callback gets.
  TReportMaker maker(Root.get(), kData + "/UserReportTemplate.rtf", kData + "/UserReportParams.ini",
                     [&](const std::string& s) { out += s; });
  maker.FReportTime = Date(2024, 3, 5);
  maker.Execute();
  EXPECT_EQ(maker.FResult, 0) << maker.FErrorText;
  EXPECT_EQ(out, ReadWholeFile(kData + "/UserReport.golden.rtf"));
}

TEST_F(ReportMakerTest, RtfEscapesCharactersOutsideTheCodePage) {
  // The euro sign (8364) has a byte in code page 1250, so \'80 follows as its fallback; 20013 has
  // none and gets a question mark. The last character is the surrogate pair 55357 and 56832,
  // written as signed 16-bit numbers: 55357 - 65536 = -10179 and 56832 - 65536 = -8704.
  Root->FindGroup("MAIN")->FindItem("ID")->FSetCurrValue("a\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80\nb");
  EXPECT_EQ(Run("{\\rtf1 $$<CFG.ID>$$}"),
            std::vector<std::string>{"{\\rtf1 a\\u8364\\'80\\u20013?\\u-10179\\u-8704?\\line b}"});
}

TEST_F(ReportMakerTest, Utf8TemplateKeepsValuesInUtf8) {
  // The byte order mark alone switches the conversion to code page 1250 off, and it stays in the
  // output.
  EXPECT_EQ(Run("\xEF\xBB\xBF$$<CFG.NAME>$$ ż"), std::vector<std::string>{"\xEF\xBB\xBFStacja Łódź ż"});
}

TEST_F(ReportMakerTest, UnreadableTemplateGives205AndNoOutput) {
  TReportMaker maker(Root.get(), Tmp / "missing.rtf", "", [&](const std::string& s) { Out.push_back(s); });
  maker.Execute();
  EXPECT_EQ(maker.FResult, 205);
  EXPECT_NE(maker.FErrorText.find("missing.rtf"), std::string::npos) << maker.FErrorText;
  EXPECT_TRUE(Out.empty());
  EXPECT_EQ(maker.ErrorMessage().rfind("W trakcie tworzenia raportu użytkownika wystąpił błąd: ", 0), 0u)
      << maker.ErrorMessage();
}

TEST_F(ReportMakerTest, ExceptionWhileFillingGives204) {
  // The tree takes the text without complaint; the error comes when the field is read as a switch.
  Root->FindGroup("MAIN")->FindItem("ON")->FSetCurrValue("maybe");
  EXPECT_TRUE(Run("$$<CFG.ON>$$").empty());
  EXPECT_EQ(Result, 204);
  EXPECT_NE(Error.find("maybe"), std::string::npos) << Error;

  WriteFileSafely(Tmp / "t.txt", "x");
  TReportMaker maker(Root.get(), Tmp / "t.txt", "", [](const std::string&) { throw Exception("disk full"); });
  maker.Execute();
  EXPECT_EQ(maker.FResult, 204);
  EXPECT_EQ(maker.FErrorText, "disk full");
}

TEST_F(ReportMakerTest, UnreadableParametersFailTheCreation) {
  try {
    TReportMaker maker(Root.get(), "", Tmp.Path, nullptr);  // a folder
    FAIL() << "created";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("W trakcie tworzenia raportu użytkownika wystąpił błąd: ", 0), 0u)
        << e.what();
  }
  // A parameters file that does not exist holds no values.
  EXPECT_EQ(Run("$$<CFG.ID>$$", Tmp / "none.ini"), std::vector<std::string>{"R-7"});
}

// The window's user report: written only after a good run, the earlier one kept otherwise.
TEST_F(ReportMakerTest, ReportFileIsReplacedOnlyAfterAGoodRun) {
  const std::string report = Tmp / "cfg.rtf";
  WriteFileSafely(report, "earlier");
  WriteFileSafely(Tmp / "t.txt", "$$<CFG.ID>$$");
  std::string err;

  EXPECT_EQ(WriteReportFile(Root.get(), Tmp / "missing.txt", "", report, err), 205);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(ReadWholeFile(report), "earlier");

  EXPECT_EQ(WriteReportFile(Root.get(), "", "", report, err), 205);
  EXPECT_EQ(ReadWholeFile(report), "earlier");

  // The same folder that makes the constructor throw arrives here as a 204.
  EXPECT_EQ(WriteReportFile(Root.get(), Tmp / "t.txt", Tmp.Path, report, err), 204);
  EXPECT_EQ(ReadWholeFile(report), "earlier");

  Root->FindGroup("MAIN")->FindItem("ID")->FSetCurrValue("R-8");
  EXPECT_EQ(WriteReportFile(Root.get(), Tmp / "t.txt", "", report, err), 0) << err;
  // The text left by the failed calls above must be gone.
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadWholeFile(report), "R-8");

  EXPECT_EQ(WriteReportFile(Root.get(), Tmp / "t.txt", "", Tmp / "no/such/dir/x.rtf", err), 204);
  EXPECT_NE(err.find("x.rtf"), std::string::npos) << err;
}

}  // namespace
