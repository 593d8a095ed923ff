#pragma once
#include <memory>
#include <string>
#include <vector>

namespace corvanta {

// One switch of an external tool.
struct TSwitchDef {
  std::string Key;
  std::string Description;
  bool UseDefault = false;
};

// One typed parameter of an external tool; Key holds at most 16 bytes (in the file's
// code page), longer keys are cut when read and when written.
struct TParamDef {
  std::string Key;
  std::string TypeName;
  bool Required = false;
  std::string Description;
};

// An external tool that can be started on a recording.
struct TPlugin {
  std::string ToolClass;
  std::string Caption;
  std::string ExeName;
  std::string ParamLineDefault;
  std::vector<TParamDef> Params;
  std::vector<TSwitchDef> Switches;
};

using TPluginList = std::vector<TPlugin>;

// The tool-list file beside the chart's settings file: that name without its
// extension + "_ChartPlugins.ini" (the program's path when the chart has no file).
// Despite the extension it holds XML, written by an older XML writer: code page 1250,
// no byte-order mark, no escaping, no indentation.
std::string PluginsFileName(const std::string& ChartSettingsFile);

// Reads the tool list into TPlugin records and writes it back.
class TPluginMgr {
public:
  TPluginMgr();
  ~TPluginMgr();

  // Replaces the list by the tools of the file. Throws XLhException for format errors
  // and missing attributes, Exception for a wrong main element or a bad Boolean,
  // EFileError when the file cannot be read; the tools read before a failure stay.
  void LoadFromFile(const std::string& FileName);
  // Writes the list (the previous file kept under its backup name). A value holding a
  // double quote, which the file cannot carry, is refused with Exception before
  // anything is written.
  void SaveToFile(const std::string& FileName);
  // The same for a file that does not exist yet (no list: CONFIG with empty TOOLS).
  void CreateNewFile(const std::string& FileName);

  // The list; nullptr until the first load.
  TPluginList* Plugins() { return FPlugins.get(); }
  // Makes an empty list when there is none (for callers that fill it by hand).
  TPluginList& PluginList();

private:
  struct TDocument;
  void Save(const std::string& FileName, bool newFile);

  std::unique_ptr<TPluginList> FPlugins;
  std::unique_ptr<TDocument> FDocument;  // the document of the last save
};

}  // namespace corvanta
