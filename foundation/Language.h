#pragma once
// The language dictionary and the language files. Every unit with user texts adds
// its group with the built-in Polish texts at start-up and reads them back by key:
//
//   TXLangGroup* g = GlobDictionary().AddGroup("PublicDef");
//   g->AddItem("TX001", "Tak");
//   ... g->Value("TX001")
//
// Language files ("LANG/<module>_*.lng" beside the module) hold translations of the
// same groups and keys. Value may be called from any thread while another thread
// switches the language.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "XObject.h"

namespace corvanta {

class TXLangItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "LANG_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string Text;     // current (translated) text
  std::string OrgText;  // built-in text
};

class TXLangGroup : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "LANG_GROUP"; }
  std::string_view TName() const override { return ClassTName(); }

  // Appends an item with both texts set to Txt.
  TXLangItem* AddItem(std::string_view ID, std::string_view Txt);
  TXLangItem* FindItem(std::string_view ID) const;  // letter case ignored
  // The item's text; "!!Not found in dictionary:" + group + "\" + ID when missing.
  std::string Value(std::string_view ID) const;
  bool GetRootLanguage(std::string& S) const;
  std::string RootLanguage() const;
  TXLangItem* GetItem(size_t Index) const;

private:
  friend class TXLangCfg;
  void DoUpDateItemFromList(const TXLangGroup* Upl);
  std::shared_mutex* RootLock() const;
};

class TXLangCfg : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "LANG_CFG"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  // Appends a new group (an existing one of the same name is not looked for).
  TXLangGroup* AddGroup(std::string_view ID);
  TXLangGroup* Find(std::string_view ID) const;  // letter case ignored
  TXLangGroup* GetItem(size_t Index) const;
  // Language set and every child a group.
  bool IsValid() const;
  void UpDateGroups(const TXLangCfg* Upl);
  // Texts from a language file; false when it could not be read or parsed (every
  // text is then back to its built-in text and Language is empty).
  bool UpDateFromFile(const std::string& FName);
  // Language := ALangName, every built-in text back.
  void LoadDefaults(std::string_view ALangName);
  // Saves the dictionary into FName unless that file exists and does not parse or
  // ends inside open elements (a translation is never overwritten by accident);
  // false and the reason in
  // Error when it was not written.
  bool SaveDictionary(const std::string& FName, std::string& Error);

  // Language read under the dictionary's lock: other threads may switch it meanwhile.
  std::string CurrentLanguage() const;

  std::string Language;
  uint8_t DefaultCharset = 0;

private:
  friend class TXLangGroup;
  void DoUpDateGroups(const TXLangCfg* Upl);
  mutable std::shared_mutex FLock;  // texts are read while the language changes
};

// The process-wide dictionary (or the one a test installed).
TXLangCfg& GlobDictionary();
// The text of Key in the group Group of GlobDictionary; "!!Not found in dictionary:"
// + group + "\" + key when the group or the key is missing.
std::string LangText(std::string_view Group, std::string_view Key);

// One built-in text of a group.
struct TLangText {
  std::string_view Key;
  std::string_view Text;
};

// A unit's start-up registration: the group Group of Dict (made when missing) gets
// every text of Texts whose key it lacks, so a second start-up adds nothing and
// units sharing a group keep each other's texts.
TXLangGroup* RegisterLangGroup(TXLangCfg& Dict, std::string_view Group, std::span<const TLangText> Texts);
TXLangGroup* RegisterLangGroup(std::string_view Group, std::span<const TLangText> Texts);  // GlobDictionary
TXLangGroup* RegisterLangGroup(std::string_view Group, std::initializer_list<TLangText> Texts);

// Told of every text asked of a group by its key, and whether the group had it; none by
// default. For tests, which collect the keys the windows ask for.
using TLangLookupHook = void (*)(std::string_view Group, std::string_view Key, bool Found);
void SetLangLookupHook(TLangLookupHook Hook);

// Installs a fresh dictionary for its lifetime; for tests.
class TScopedDictionary {
public:
  TScopedDictionary();
  ~TScopedDictionary();
  TScopedDictionary(const TScopedDictionary&) = delete;
  TScopedDictionary& operator=(const TScopedDictionary&) = delete;
  TXLangCfg& Dictionary() { return *FDict; }

private:
  std::unique_ptr<TXLangCfg> FDict;
  TXLangCfg* FPrevious;
};

struct TLanguageInfo {
  std::string FName;     // full path of the file
  std::string LangName;  // its LANGUAGE
};

// The language files beside a module ("LANG/<module>_*.lng", in the order of their
// names) that hold a valid dictionary, with their languages; the folder is not made.
std::vector<TLanguageInfo> FindLanguageFiles(const std::string& AModuleFileName);
// The first of Files whose language is ALanguage, ASCII letters compared upper-cased.
const TLanguageInfo* FindLanguageInfo(const std::vector<TLanguageInfo>& Files, std::string_view ALanguage);

// The texts of one group for a library that keeps no dictionary of the program's (a
// communication module, the math plug-in): BuiltIn overlaid from the file of Language
// beside ModuleFile as the program's dictionary takes a language file (the same files
// and language names, TXLangCfg::UpDateFromFile), so that every file reads the same
// there and here; BuiltIn alone when no file names that language. Key -> text (UTF-8),
// for BuiltIn's keys. Needs the language classes (InitLanguage or InitLanguageReader):
// without them it raises Exception.
using TLangTexts = std::map<std::string, std::string, std::less<>>;
TLangTexts ReadLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group,
                         std::span<const TLangText> BuiltIn);

// One entry of the language menu: the language name, its list index as tag, and a
// check mark on the active language. The windowed menu is built from these.
struct TLanguageMenuEntry {
  std::string Caption;
  int Tag;
  bool Checked;
};

class TLanguageList {
public:
  using TSelectLangProc = std::function<void(TLanguageList&)>;

  // Works on GlobDictionary(), or on the given dictionary.
  TLanguageList();
  explicit TLanguageList(TXLangCfg& Dictionary);

  size_t Count() const { return FItems.size(); }
  const TLanguageInfo& GetItem(size_t Index) const { return FItems[Index]; }
  // Language names compared with ASCII letters upper-cased.
  const TLanguageInfo* FindLanguageInfo(std::string_view ALanguage) const;
  // Scans the "LANG/" folder beside the module once per module path.
  void LoadLanguages(const std::string& AModuleFileName);
  static std::string GetDefaultLanguage() { return "Polski"; }
  // "<folder>/LANG/<module><DefaultFileSuffix>.lng" ("_PL" unless the module names its
  // own); creates the folder when missing.
  std::string GetDefaultLangFPath();
  // Makes a language active (the default one when none has that name); in service
  // mode the dictionary is then written into the language's file.
  void FSetActivLanguge(const std::string& ALanguage);
  const std::string& ActivLanguge() const { return FActivLanguge; }
  // Host-mode start: the event, then InitLanguages with the program's path.
  void InitExeMode(TSelectLangProc ASelectLangProc);
  void InitLanguages(const std::string& AModuleFileName);

  // The menu's entries (the menu is enabled only when there is one).
  std::vector<TLanguageMenuEntry> MenuEntries() const;
  // A click on the entry with Tag: a valid index makes that language active.
  void OnClickMenuItemProc(int Tag);

  bool Loaded() const { return FLoaded; }
  const std::string& ModuleFileName() const { return FModuleFileName; }

  TSelectLangProc SelectLangProc;
  bool ServiceMode = false;
  // The name of the built-in texts' language and the suffix of its file; a library of
  // an older revision names them its own way.
  std::string DefaultLanguage = GetDefaultLanguage();
  std::string DefaultFileSuffix = "_PL";

private:
  TXLangCfg& Dict() const;
  std::string LangFolder() const;
  void WriteDictionary(const std::string& FName);

  std::vector<TLanguageInfo> FItems;
  bool FLoaded = false;
  std::string FModuleFileName;
  std::string FActivLanguge;
  TXLangCfg* FDict = nullptr;
};

// The process-wide language list.
TLanguageList& LanguageList();

// Registers the three language node classes; part of the start-up, after InitXObject.
void InitLanguage();
// The start-up of a library that reads language files (ReadLangGroup) without the
// program's start-up: the language classes, each unless the registry in use has it.
void InitLanguageReader();

}  // namespace corvanta
