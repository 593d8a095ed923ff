/*
 * Checks TMemIniFile from text to memory, from memory to text, and through a file and back. The
 * first tests feed SetText and compare lookups and GetText, while the later ones save with
 * UpdateFile and load the result into a second object, so that what is checked comes from the disk
 * and not from the writer's memory. NumberRoundTrip is shared by two tests, which hold its file
 * against the same kNumberFile text, once as the process starts and once in a comma-decimal
 * locale.
 */
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "IniFile.h"
#include "SafeFile.h"
#include "TempFolder.h"

using namespace corvanta;

TEST(IniFile, ReadsTheTextFormat) {
  TMemIniFile ini;
  ini.SetText(
      "top=before any section\r\n"
      "; a comment\n"
      "  [Main]  \n"
      "  Name = Value with blanks  \n"
      "Empty=\n"
      "NoEquals\n"
      "dup=first\n"
      "dup=second\n"
      "eq=a=b\n"
      "\n"
      "[Other]\n"
      "x=1\n"
      "[MAIN]\n"
      "late=2\n");
  // Lines before any header belong to the section named "". [MAIN] matches [Main] without regard
  // to case, so it adds no fourth section and its key "late" joins the keys of the first one.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"", "Main", "Other"}));
  EXPECT_EQ(ini.ReadString("", "top", "?"), "before any section");
  EXPECT_EQ(ini.ReadString("main", "NAME", "?"), "Value with blanks");
  EXPECT_EQ(ini.ReadString("Main", "Empty", "?"), "");
  EXPECT_TRUE(ini.ValueExists("Main", "NoEquals"));
  // A lookup takes the first of two equal names, yet ReadSection below still lists both.
  EXPECT_EQ(ini.ReadString("Main", "dup", "?"), "first");
  // Only the first equals sign parts name from value, so "eq=a=b" gives "a=b".
  EXPECT_EQ(ini.ReadString("Main", "eq", "?"), "a=b");
  EXPECT_EQ(ini.ReadString("Main", "late", "?"), "2");
  EXPECT_EQ(ini.ReadString("Main", "missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Nowhere", "x", "def"), "def");
  EXPECT_EQ(ini.ReadSection("Main"),
            (std::vector<std::string>{"Name", "Empty", "NoEquals", "dup", "dup", "eq", "late"}));
}

TEST(IniFile, WritesInOrder) {
  TMemIniFile ini;
  ini.WriteString("B", "one", "1");
  ini.WriteString("A", "two", "2");
  ini.WriteString("b", "ONE", "uno");  // replaces, keeps place and first spelling
  ini.WriteString("B", "three", "3");
  EXPECT_EQ(ini.GetText(), "[B]\r\none=uno\r\nthree=3\r\n\r\n[A]\r\ntwo=2\r\n\r\n");
  ini.DeleteKey("B", "one");
  ini.EraseSection("a");
  ini.LineBreak = "\n";
  EXPECT_EQ(ini.GetText(), "[B]\nthree=3\n\n");
  EXPECT_FALSE(ini.SectionExists("A"));

  // These texts could not be read back as written: name "a=b" with value "x" would come back as
  // name "a" with value "b=x", a line break would start another line, and a leading blank would be
  // trimmed.
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), Exception);
  EXPECT_THROW(ini.WriteString("S", "", "x"), Exception);
  EXPECT_THROW(ini.WriteString("S", "n", "line\nbreak"), Exception);
  EXPECT_THROW(ini.WriteString("S]", "n", "x"), Exception);
  EXPECT_THROW(ini.WriteString("S", " n", "x"), Exception);
}

namespace {

// Writes and reads numbers; returns the file text so callers can compare locales.
std::string NumberRoundTrip(const std::string& file) {
  TMemIniFile ini(file);
  ini.WriteFloat("N", "half", 1.5);
  ini.WriteFloat("N", "third", 1.0 / 3);
  ini.WriteFloat("N", "big", 1e20);
  ini.WriteInteger("N", "int", -42);
  ini.WriteBool("N", "yes", true);
  ini.WriteString("N", "comma", "1,5");
  ini.WriteString("N", "hex", "$FF");
  ini.UpdateFile();

  TMemIniFile back(file);
  EXPECT_EQ(back.ReadFloat("N", "half", 0), 1.5);
  // The file holds 15 digits, 0.333333333333333, which is about 3.3e-16 below 1.0 / 3, so only a
  // near match can be asked for.
  EXPECT_NEAR(back.ReadFloat("N", "third", 0), 1.0 / 3, 1e-15);
  EXPECT_EQ(back.ReadFloat("N", "big", 0), 1e20);
  EXPECT_EQ(back.ReadFloat("N", "comma", 7), 7);  // a comma number is not a number here
  EXPECT_EQ(back.ReadInteger("N", "int", 0), -42);
  // A leading $ marks hexadecimal: $FF is 15 * 16 + 15 = 255.
  EXPECT_EQ(back.ReadInteger("N", "hex", 0), 255);
  EXPECT_EQ(back.ReadInteger("N", "comma", 9), 9);
  EXPECT_TRUE(back.ReadBool("N", "yes", false));
  EXPECT_TRUE(back.ReadBool("N", "missing", true));
  return ReadWholeFile(file);
}

const char* kNumberFile =
    "[N]\r\nhalf=1.5\r\nthird=0.333333333333333\r\nbig=1E20\r\nint=-42\r\nyes=1\r\n"
    "comma=1,5\r\nhex=$FF\r\n\r\n";

}  // namespace

TEST(IniFile, NumbersUseDots) {
  TempFolder dir;
  EXPECT_EQ(NumberRoundTrip(dir / "n.ini"), kNumberFile);
}

TEST(IniFile, NumbersUseDotsUnderCommaLocale) {
  std::string name = UseCommaLocale();
  if (name.empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  TempFolder dir;
  EXPECT_EQ(NumberRoundTrip(dir / "n.ini"), kNumberFile);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  UseClassicLocale();
}

TEST(IniFile, SavesSafelyWithBackup) {
  TempFolder dir;
  TMemIniFile ini(dir / "prog.ini");  // missing file: empty
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("S", "a", "1");
  ini.UpdateFile(true);
  ini.WriteString("S", "a", "2");
  ini.UpdateFile(true);
  EXPECT_EQ(TMemIniFile(dir / "prog.ini").ReadString("S", "a", ""), "2");
  // The first save found no file to keep; the second kept the content with "1" under the extension
  // .~ini before "2" took its place.
  EXPECT_EQ(TMemIniFile(dir / "prog.~ini").ReadString("S", "a", ""), "1");
  TMemIniFile unnamed;
  EXPECT_THROW(unnamed.UpdateFile(), Exception);
}
