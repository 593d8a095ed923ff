// Fuzz target of a chart's view settings as the chart reads them: any bytes as the
// settings file, and any beside it as its tools file, must give a chart or a refusal,
// never a crash, a hang or memory without bound. A chart that read them saves them, and
// the saved files read into another chart give the same settings text and tools again
// (nothing the chart took is lost or changed by its own save). The chart is the
// program's own core, without a display (Qt's offscreen platform).
//
// The input: the settings file, then, after the first zero byte, the tools file
// ("<name>_ChartPlugins.ini" beside it; none when the input has no zero byte).

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>


#include "ChartCore.h"
#include "FuzzApplication.h"
#include "FuzzFolder.h"
#include "SystemLeaks.h"
#include "PluginMgr.h"
#include "SafeFile.h"

using namespace corvanta;

namespace {

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

void Write(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// A tools file without its first line (the XML declaration, whose form the tool list's
// first save and later ones write differently).
std::string ToolsText(const std::string& Path) {
  if (!std::filesystem::exists(Path)) return std::string();
  const std::string text = ReadWholeFile(Path);
  const size_t eol = text.find('\n');
  return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No display, and the user's folders only in a folder of this run.
  fuzz::UseFuzzFolderAsHome("chartsettingsfuzz");
  (void)fuzz::FuzzApplication("chartsettings_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::FuzzFolder("chartsettingsfuzz");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string file = folder + "/in.xml", saved = folder + "/saved.xml";
  for (const std::string& f : {file, saved}) std::filesystem::remove(PluginsFileName(f));
  Write(file, input.substr(0, zero));
  if (zero != std::string::npos) Write(PluginsFileName(file), input.substr(zero + 1));

  TChartCore chart;
  if (!chart.LoadSettingsFile(file, false)) return 0;
  const std::string text = chart.GetXml();
  if (!chart.SaveSettingsFile(saved, false)) return 0;  // a tool's value the file cannot carry
  const std::string tools = ToolsText(PluginsFileName(saved));
  TChartCore again;
  Check(again.LoadSettingsFile(saved, false));
  Check(again.GetXml() == text);
  Check(again.SaveSettingsFile(saved, false));
  Check(ToolsText(PluginsFileName(saved)) == tools);
  return 0;
}
