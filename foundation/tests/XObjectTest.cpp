/*
 * Exercises TXObject and TYObject as XML-backed nodes: their names and the numeric codes built
 * from them, lookup among children, item checks, language-tagged text, and attributes held as
 * fields. Most cases build a small tree with NewNode, change it through setters or a load, and
 * compare the whole serialized text, so attribute order and line ends count as well as values. The
 * last case also covers how registered classes decide the type of a loaded element.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Cp1250.h"
#include "SafeFile.h"
#include "TempDir.h"
#include "XObject.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// Its class name differs from XOBJECT, so the lookup test can have two children whose names match
// except in case and still tell them apart by class.
class SubObject : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "SUBX"; }
  std::string_view TName() const override { return ClassTName(); }
};

// The three bytes are cut off unchecked, so this holds only for a save that writes the mark.
std::string Saved(TLhXMLNode& node) {
  std::string s;
  node.SaveToStr(s, false, 0, true);
  return s.substr(3);  // without the byte-order mark
}

}  // namespace

TEST(XObject, NameCode) {
  auto a = NewNode<TXObject>();
  a->FSetXName("ab");
  // Letters are upper-cased before their codes are added: 'A' + 'B' = 65 + 66 = 131 for both
  // spellings.
  EXPECT_EQ(a->XNameCode(), 131);
  a->FSetXName("AB");
  EXPECT_EQ(a->XNameCode(), 131);
  // The sum wraps at 16 bits: 600 * 255 = 153000, less 2 * 65536 leaves 21928.
  EXPECT_EQ(TXObject::GetStrCode(Cp1250ToUtf8(std::string(600, '\xFF'))), 21928);
  // The sum runs over code page 1250 bytes, one for each letter, not over the UTF-8 bytes of the
  // literal.
  EXPECT_EQ(TXObject::GetStrCode("ŁÓDŹ"), (0xA3 + 0xD3 + 'D' + 0x8F) & 0xFFFF);
}

TEST(XObject, NameAttribute) {
  auto a = NewNode<TXObject>();
  EXPECT_EQ(a->XName(), "XOBJECT");
  a->AttribSet("NAME", "Abc");
  EXPECT_TRUE(a->NameExist());
  EXPECT_EQ(a->XName(), "Abc");
  EXPECT_EQ(Saved(*a), "<XOBJECT NAME=\"Abc\"/>\r\n");
  // An empty name removes the attribute altogether, and XName falls back to the class name.
  a->FSetXName("");
  EXPECT_FALSE(a->NameExist());
  EXPECT_EQ(a->XName(), "XOBJECT");
  EXPECT_EQ(Saved(*a), "<XOBJECT/>\r\n");
  // Through the node loader the name comes from the attribute.
  ASSERT_TRUE(a->LoadFromStr("<XOBJECT NAME=\"k1\" LANGUAGE=\"EN\"/>\r\n"));
  EXPECT_EQ(a->XName(), "k1");
  EXPECT_EQ(a->FGetLanguage(), "EN");
  a->AttribDelete("LANGUAGE");
  EXPECT_THROW(a->FGetLanguage(), XLhException);
  a->FSetLanguage("PL");
  a->FSetFontCharset(238);
  a->FSetFontCharset(999);  // no identifier: nothing
  EXPECT_EQ(Saved(*a), "<XOBJECT NAME=\"k1\" LANGUAGE=\"PL\" FONT_CHARSET=\"EASTEUROPE_CHARSET\"/>\r\n");
}

TEST(XObject, FindXObjectForms) {
  auto p = NewNode<TXObject>();
  p->ChildAdd<SubObject>()->FSetXName("abc");
  p->ChildAdd<TXObject>()->FSetXName("ABC");
  p->ChildAdd<TXObject>()->FSetXName("Łódź");
  // Class and name both match without regard to case; item 0 is passed over because its class is
  // SUBX.
  EXPECT_EQ(p->FindXObject("xobject", "abc"), p->FGetItem(1));
  EXPECT_EQ(p->FindXObject(XmlClassOf<SubObject>(), "ABC"), p->FGetItem(0));
  // Without a class the first child whose name matches wins, so item 0 hides item 1.
  EXPECT_EQ(p->FindXObject("abc"), p->FGetItem(0));
  EXPECT_EQ(p->FindXObject("ŁÓDŹ"), p->FGetItem(2));
  EXPECT_EQ(p->FindXObject("XOBJECT", "abd"), nullptr);
  EXPECT_EQ(p->FindXObject("BAC"), nullptr);  // same code, other name
}

TEST(XObject, ItemsAndCheckData) {
  std::vector<std::string> messages;
  auto p = NewNode<TXObject>(nullptr, "", [&](const std::string& m) { messages.push_back(m); });
  p->ChildAdd<TXObject>()->ChildAdd<TXObject>();
  p->ChildAdd<TXObject>();
  EXPECT_TRUE(p->CheckData());
  // frForceBase makes a plain node, which takes index 2 and is refused by CheckData and FGetItem
  // alike.
  p->ChildAdd("PLAIN", frForceBase);
  try {
    p->CheckData();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "To nie jest TXOBject :PLAIN");
  }
  EXPECT_THROW(p->FGetItem(2), Exception);
  // An index past the end is an error, not a read outside the list.
  try {
    p->FGetItem(3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "XOBJECT: za mało elementów (jest 3, potrzeba 4)");
  }
  // The failures above arrive only as exceptions; none goes to the message callback.
  EXPECT_TRUE(messages.empty());
}

TEST(XObject, SaveToFileWritesClassNames) {
  TempDir tmp;
  const std::string& dir = tmp.Path;
  // TXObject nodes are saved under their class name, so WEIRD and K both come out as XOBJECT,
  // while the plain nodes P and G keep their own names.
  auto a = NewNode<TXObject>(nullptr, "WEIRD");
  a->ChildAdd<TXObject>()->FSetNodeName("K");
  TLhXMLNode* plain = a->ChildAdd("P", frForceBase);
  plain->ChildAdd("G", frForceBase);
  a->SaveToFile(dir + "/a.xml");
  EXPECT_EQ(ReadWholeFile(dir + "/a.xml"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<XOBJECT>\r\n"
            "  <XOBJECT/>\r\n"
            "  <P>\r\n"
            "    <G/>\r\n"
            "  </P>\r\n"
            "</XOBJECT>\r\n");
  fs::remove_all(dir);
}

// "&" and two letters open a section that is output only if they equal the language, "&!" opens
// one for every language, and "&&" gives a single "&". A character listed in langs is copied and
// turns output on again: for EN, "&PLa|b" drops "a", keeps "|" and then "b". In "&X&PLa" the two
// letters read are "X&", so "PLa" is plain text in a section that matches nothing.
TEST(XObject, ExtractLangStr) {
  struct Case {
    const char* lang;
    const char* langs;
    const char* text;
    const char* out;
  } cases[] = {
      {"EN", "|", "&PLTak&ENYes|&PLNie&ENNo", "Yes|No"},
      {"PL", "|", "&PLTak&ENYes|&PLNie&ENNo", "Tak|Nie"},
      {"PL", "", "a&&b", "a&b"},
      {"DE", "", "&!x", "x"},
      {"DE", "", "&ENa&!b", "b"},
      {"EN", "|", "&PLa|b", "|b"},
      {"EN", "", "&PLx&&y", ""},       // "&&" inside a foreign section stays out
      {"PL", "", "&X&PLa", ""},        // malformed: output stays off
      {"PL", "|", "&X&a|b", "|b"},     // until the next special byte
      {"PL", "", "abc&", "abc"},       // an escape cut off by the end ends the text
      {"PL", "", "abc&P", "abc"},
      {"P", "", "&PLx&!y", "y"},       // a one-letter language matches no section
      {"", "", "&PLx", ""},
      {"PL", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TXObject::ExtractLangStr(c.lang, c.langs, c.text), c.out) << c.text;
}

TEST(YObject, AttributesWrittenOnlyWhenSet) {
  auto y = NewNode<TYObject>();
  y->FSetXName("dev");
  y->FSetDevId("42");
  EXPECT_EQ(Saved(*y), "<XOBJECT NAME=\"dev\" DEV_ID=\"42\"/>\r\n");
  y->FSetDevType("MRLN");
  y->FSetLanguage("EN");
  // Zero still counts as set, so the attribute is written, with question marks for the digits.
  // LANGUAGE was set earlier yet is saved after RD_TIME: new attributes follow the save's own
  // order, not that of the setters.
  y->FSetRdTime(0);
  EXPECT_EQ(Saved(*y),
            "<XOBJECT NAME=\"dev\" DEV_ID=\"42\" DEV_TYPE=\"MRLN\" RD_TIME=\"????.??.?? ??:??:??.???\" "
            "LANGUAGE=\"EN\"/>\r\n");

  auto r = NewNode<TYObject>();
  ASSERT_TRUE(r->LoadFromStr("<XOBJECT RD_TIME=\"not a time\" DEV_TYPE=\"T\" OTHER=\"1\"/>\r\n"));
  // A time that can't be parsed reads as 0 but leaves the field marked as set, so the next save
  // replaces the original text with question marks.
  EXPECT_TRUE(r->UseRdTime());
  EXPECT_EQ(r->RdTime(), 0);
  EXPECT_TRUE(r->UseDevType());
  EXPECT_EQ(r->DevType(), "T");
  EXPECT_FALSE(r->UseDevID());
  EXPECT_FALSE(r->UseLanguage());
  EXPECT_EQ(Saved(*r), "<XOBJECT RD_TIME=\"????.??.?? ??:??:??.???\" DEV_TYPE=\"T\" OTHER=\"1\"/>\r\n");

  auto t = NewNode<TYObject>();
  ASSERT_TRUE(t->LoadFromStr("<XOBJECT RD_TIME=\"2021.03.05 08:07:09.045\" LANGUAGE=\"PL\"/>\r\n"));
  EXPECT_EQ(Saved(*t), "<XOBJECT RD_TIME=\"2021.03.05 08:07:09.045\" LANGUAGE=\"PL\"/>\r\n");
  EXPECT_EQ(t->Language(), "PL");
  // The fields are the object's own: a second load keeps what the first one set.
  ASSERT_TRUE(r->LoadFromStr("<XOBJECT LANGUAGE=\"PL\"/>\r\n"));
  // LANGUAGE keeps its place from the new text and the kept fields follow it; OTHER has no field
  // behind it, so the second load drops it.
  EXPECT_EQ(Saved(*r), "<XOBJECT LANGUAGE=\"PL\" DEV_TYPE=\"T\" RD_TIME=\"????.??.?? ??:??:??.???\"/>\r\n");
}

TEST(XObject, RegisteredClassBuildsLoadedElements) {
  TScopedRegNodeList reg;
  InitXObject();
  TLhXmlDocument doc;
  doc.LoadFromStr("<XOBJECT NAME=\"m\"><XOBJECTS/><XNODE/></XOBJECT>\r\n");
  EXPECT_NE(dynamic_cast<TXObject*>(doc.MainNode.get()), nullptr);
  // XOBJECTS is built as a TXObject too, while XNODE, just below, is not.
  EXPECT_NE(dynamic_cast<TXObject*>(doc.MainNode->FGetChilds(0)), nullptr);
  EXPECT_EQ(dynamic_cast<TXObject*>(doc.MainNode->FGetChilds(1)), nullptr);
  // The document path does not run ExecAttrib; the node path does.
  EXPECT_FALSE(static_cast<TXObject*>(doc.MainNode.get())->NameExist());
  auto x = NewNode<TXObject>();
  ASSERT_TRUE(x->LoadFromStr("<XOBJECT NAME=\"m\"><XOBJECT NAME=\"c\"/></XOBJECT>\r\n"));
  EXPECT_EQ(x->XName(), "m");
  // The child is found by name, so the node path sets names below the top element as well.
  EXPECT_EQ(x->FindXObject("C"), x->FGetItem(0));
}
