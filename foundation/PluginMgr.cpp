/*
 * Reads and writes a list of external tools as a small XML text in code page 1250. Loading takes
 * the file's bytes through a TReader into a tree of TNode and then copies the attributes into
 * TPlugin records in FPlugins. Saving goes the other way: a fresh tree is built from the records,
 * turned into one string and written in a single call. Nodes hold code-page bytes, and the change
 * to or from UTF-8 is made where values pass between tree and records. FDocument ties the two
 * together: a load drops it, and its absence decides which XML header the next save writes.
 */
#include "PluginMgr.h"

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "InputFaults.h"
#include "ModulePath.h"
#include "SafeFile.h"
#include "XmlLightFormat.h"

namespace corvanta {

// The older XML layer the tool list is kept in: plain nodes, names compared exactly,
// values taken as they stand between the quotes.
namespace {

// Children are owned here, while Owner is a plain back pointer. Each child is allocated on its
// own, so its address stays the same when the vector grows, and both Owner and the pointers
// AddChild gave out remain usable.
struct TNode {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attribs;  // code-page bytes
  std::vector<std::unique_ptr<TNode>> Children;
  TNode* Owner = nullptr;

  TNode* AddChild(std::string name) {
    Children.push_back(std::make_unique<TNode>());
    Children.back()->Name = std::move(name);
    Children.back()->Owner = this;
    return Children.back().get();
  }
  // Looks at direct children only and returns the first match in file order, so a second TOOLS
  // element is passed over.
  const TNode* Find(std::string_view name) const {
    for (const auto& c : Children)
      if (c->Name == name) return c.get();
    return nullptr;
  }
  // The pointer leads into Attribs, so a later SetAttr that adds a name can make it invalid.
  const std::string* Attr(std::string_view name) const {
    for (const auto& a : Attribs)
      if (a.first == name) return &a.second;
    return nullptr;
  }
  // Keeps names unique. A repeated attribute stays at its first position and takes the last value:
  // KEY="a" followed by KEY="b" leaves one KEY holding "b".
  void SetAttr(std::string_view name, std::string value) {
    for (auto& a : Attribs)
      if (a.first == name) {
        a.second = std::move(value);
        return;
      }
    Attribs.emplace_back(std::string(name), std::move(value));
  }
  // Element names from the main element down, joined with "\".
  std::string Path() const { return Owner ? Owner->Path() + "\\" + Name : Name; }
};

// Accepts ASCII letters, digits and the underscore. The ranges are spelled out, so neither the
// locale nor letters of the code page above 127 change the answer.
bool CheckOldName(std::string_view s) {
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  return true;
}

std::string Text(std::string_view bytes) { return Cp1250ToUtf8(bytes); }

class TReader {
public:
  explicit TReader(std::string data) : FStream(std::move(data)) {}

  // The main element (nullptr for none) and the header attributes.
  std::unique_ptr<TNode> Read(std::vector<std::pair<std::string, std::string>>& header) {
    std::unique_ptr<TNode> main;
    std::string_view token;
    for (;;) {
      TXmlTokenFlags f = FStream.ReadTocken(token);
      // The end of the text is a normal result: null when no element was found, which LoadFromFile
      // then reports, otherwise the finished tree.
      if (f.Has(flEND)) return main;
      // After the main element nothing but the end of the text may follow. An opening token is
      // reported as a second main element, anything else as a section that was not opened.
      if (main) {
        if (f.Has(flOPEN)) throw XLhException(5, "Błąd Xml. Dwa główne nody.");
        throw XLhException(4, "Xml. Nie otwarta sekcja.");
      }
      if (f.Has(flOPEN) && f.Has(flQUESTION)) {
        if (!ReadHeader(header)) return main;
        continue;
      }
      if (!f.Has(flOPEN)) throw XLhException(4, "Xml. Nie otwarta sekcja.");
      main = std::make_unique<TNode>();
      main->Name = std::string(token);
      // A text that stops in the middle of an element is no error here: the tree read so far is
      // returned.
      if (!f.Has(flSLASH_EMP) && !ReadContent(*main)) return main;
    }
  }

private:
  // False when the text ended inside the header.
  bool ReadHeader(std::vector<std::pair<std::string, std::string>>& header) {
    std::string_view token;
    for (;;) {
      TXmlTokenFlags f = FStream.ReadTocken(token);
      if (f.Has(flEND)) return false;
      if (f.Has(flCLOSE)) {
        if (!f.Has(flQUESTION))
          throw XLhException(6, "Błąd Xml. Zamykanie sekcji Atrybutów XML bez znaku \"?\".");
        return true;
      }
      if (f.Has(flEQU)) {
        std::string name(token);
        std::string_view value;
        // The last value of the text may arrive together with flEND. It counts when it has
        // characters; an empty one means that the header was cut off.
        if (FStream.ReadTocken(value).Has(flEND) && value.empty()) return false;
        bool replaced = false;
        for (auto& h : header)
          if (h.first == name) h.second = std::string(value), replaced = true;
        if (!replaced) header.emplace_back(name, std::string(value));
      }
    }
  }

  void AddAttribute(TNode& node, std::string_view name, std::string_view value) {
    if (!CheckOldName(name)) throw XLhException(7, "XML.Nie dopuszczalna nazwa atrybutu:" + Text(name));
    node.SetAttr(name, std::string(value));
  }

  // False when the text ended inside the element (it and every open one end there).
  bool ReadContent(TNode& node) {
    std::string_view token;
    for (;;) {
      TXmlTokenFlags f = FStream.ReadTocken(token);
      if (f.Has(flEND)) return false;
      // The name came with its "=", so the next token is the value. It is stored before the end of
      // the text is looked at, so a value that closes the text is not lost.
      if (f.Has(flEQU)) {
        std::string name(token);
        std::string_view value;
        TXmlTokenFlags vf = FStream.ReadTocken(value);
        AddAttribute(node, name, value);
        if (vf.Has(flEND)) return false;
        continue;
      }
      // A bare word is either a name with a blank before its "=" or an attribute without a value,
      // and one token of look-ahead decides. In KEY = "a" the next token is a lone "=", so "a"
      // becomes the value; in KEY DESCRIPTION="b" KEY gets an empty value.
      if (f.Empty() && !token.empty()) {
        std::string name(token);
        // Taken after the word but before the look-ahead, so that GoBack hands out the same token
        // again to the main loop.
        TTextStream::Mark mark = FStream.GetMark();
        std::string_view next;
        TXmlTokenFlags nf = FStream.ReadTocken(next);
        if (next.empty() && nf.Only({flEQU})) {
          std::string_view value;
          TXmlTokenFlags vf = FStream.ReadTocken(value);
          AddAttribute(node, name, value);
          if (vf.Has(flEND)) return false;
        } else {
          AddAttribute(node, name, "");
          FStream.GoBack(mark);
        }
        continue;
      }
      if (f.Has(flOPEN) && !f.Has(flSLASH)) {
        if (!CheckOldName(token)) throw XLhException(7, "XML.Nie dopuszczalna nazwa klucza:" + Text(token));
        TNode* child = node.AddChild(std::string(token));
        // False travels up through all open elements, so none of them tries to read on after the
        // end of the text.
        if (!f.Has(flSLASH_EMP) && !ReadContent(*child)) return false;
        continue;
      }
      // The name is compared only when the token carries flOPEN as well. A closing TOOL met inside
      // SWITCHES raises with the path CONFIG\TOOLS\TOOL\SWITCHES\TOOL.
      if (f.Has(flSLASH)) {
        if (f.Has(flOPEN) && token != node.Name)
          throw XLhException(2, "XML.Domykanie złego nodu:" + Text(node.Path()) + "\\" + Text(token));
        return true;
      }
      // A word directly before ">" is ignored.
    }
  }

  // The recursive ReadContent calls share this stream, and its position is the only record of how
  // far reading has come.
  TTextStream FStream;
};

// Values go out unescaped, so they must have passed Bytes, which refuses the double quote, or be
// fixed texts. An element without children is closed in its own tag.
void WriteNode(std::string& out, const TNode& node) {
  out += "<" + node.Name;
  for (const auto& [name, value] : node.Attribs) out += " " + name + "=\"" + value + "\"";
  if (node.Children.empty()) {
    out += "/>\r\n";
    return;
  }
  out += ">";
  for (const auto& c : node.Children) WriteNode(out, *c);
  out += "</" + node.Name + ">\r\n";
}

// Program text as the file's bytes; a double quote would end the value early.
std::string Bytes(const std::string& text) {
  if (text.find('"') != std::string::npos)
    throw Exception("PluginsConf: a value cannot hold a double quote: " + text);
  return Utf8ToCp1250(text);
}

// Cuts bytes, so it must be given code-page text, where one byte is one character. That is why
// loading cuts before Text and saving cuts after Bytes; in UTF-8 the cut could split a letter.
std::string CutKey(const std::string& bytes) { return bytes.size() > 16 ? bytes.substr(0, 16) : bytes; }

// An attribute that is present but empty passes. The reference points into the node and is good as
// long as the tree lives.
const std::string& Required(const TNode& node, const char* name) {
  const std::string* v = node.Attr(name);
  if (!v) throw XLhException(1, "Nie znany atrybut: " + Text(node.Path()) + "\\" + name);
  return *v;
}

// The default stands in for a missing attribute only; one that is present and empty gives "".
std::string Optional(const TNode& node, const char* name, const std::string& defaultText) {
  const std::string* v = node.Attr(name);
  return v ? Text(*v) : defaultText;
}

// Text to Boolean as the platform reads it: "True"/"False" in any letter case or an
// integer (non-zero is true).
bool TextToBool(const std::string& bytes) {
  // Both spellings that Save writes come back through here: "1" and "0" for switches, "True" and
  // "False" for parameters.
  if (SameText(bytes, "true")) return true;
  if (SameText(bytes, "false")) return false;
  int64_t n = 0;
  if (TextToInt(bytes, n)) return n != 0;
  throw Exception(NotBooleanText(Text(bytes)));
}

}  // namespace

struct TPluginMgr::TDocument {
  std::vector<std::pair<std::string, std::string>> Header;
  std::unique_ptr<TNode> Main;
};

std::string PluginsFileName(const std::string& ChartSettingsFile) {
  std::string base = ChartSettingsFile.empty() ? ProgramFileName() : ChartSettingsFile;
  // Searching for the dot and both slashes at once protects dots in folder names: "data.v1\chart"
  // ends its search at the slash and stays whole, while "data\chart.ini" loses ".ini" and gives
  // "data\chart_ChartPlugins.ini".
  size_t pos = base.find_last_of("./\\");
  if (pos != std::string::npos && base[pos] == '.') base.erase(pos);
  return base + "_ChartPlugins.ini";
}

// Defined here, where TDocument is complete, because the unique_ptr member needs the full type to
// destroy it.
TPluginMgr::TPluginMgr() = default;
TPluginMgr::~TPluginMgr() = default;

// LoadFromFile clears this list instead of replacing it, so the reference survives a load, though
// references to single tools do not.
TPluginList& TPluginMgr::PluginList() {
  if (!FPlugins) FPlugins = std::make_unique<TPluginList>();
  return *FPlugins;
}

void TPluginMgr::LoadFromFile(const std::string& FileName) {
  FDocument.reset();  // the next save starts from a new document
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  std::vector<std::pair<std::string, std::string>> header;
  std::unique_ptr<TNode> main = TReader(ReadWholeFile(FileName)).Read(header);
  if (!main) throw Exception("PluginsConf: Root node not found");
  if (main->Name != "CONFIG")
    throw Exception("PluginsConf: ivalid root node name, expected CONFIG, found: " + Text(main->Name));
  // Reached only after the file was parsed and its main element accepted, so a malformed file
  // leaves the old list untouched. From here on the old tools are gone.
  TPluginList& list = PluginList();
  list.clear();
  const TNode* tools = main->Find("TOOLS");
  if (!tools) return;
  // The index counts all children of TOOLS, also those that are not TOOL. If the third child has
  // no caption, it is called "Tool 2".
  for (size_t i = 0; i < tools->Children.size(); ++i) {
    const TNode& node = *tools->Children[i];
    if (node.Name != "TOOL") continue;
    TPlugin tool;
    // Save writes this attribute with the same three letters O. Changing the spelling on one side
    // would lose the value.
    tool.ToolClass = Optional(node, "TOOOLCLASS", "");
    tool.Caption = Optional(node, "CAPTION", "Tool " + std::to_string(i));
    tool.ExeName = Optional(node, "EXENAME", "");
    tool.ParamLineDefault = Optional(node, "PARAMLINEDEFAULT", "");
    if (const TNode* switches = node.Find("SWITCHES")) {
      for (const auto& s : switches->Children) {
        TSwitchDef def;
        def.Key = Text(Required(*s, "KEY"));
        def.Description = Text(Required(*s, "DESCRIPTION"));
        def.UseDefault = TextToBool(Required(*s, "USEDEFAULT"));
        tool.Switches.push_back(std::move(def));
      }
    }
    if (const TNode* params = node.Find("PARAMS")) {
      for (const auto& p : params->Children) {
        TParamDef def;
        def.Key = Text(CutKey(Required(*p, "KEY")));
        def.TypeName = Text(Required(*p, "TYPENAME"));
        def.Required = TextToBool(Required(*p, "REQUIRED"));
        def.Description = Text(Required(*p, "DESCRIPTION"));
        tool.Params.push_back(std::move(def));
      }
    }
    // Added when complete, so an attribute error never leaves a half-read tool in the list.
    list.push_back(std::move(tool));
  }
}

void TPluginMgr::SaveToFile(const std::string& FileName) { Save(FileName, false); }

void TPluginMgr::CreateNewFile(const std::string& FileName) { Save(FileName, true); }

void TPluginMgr::Save(const std::string& FileName, bool newFile) {
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  // Build the whole tree first: a refused value leaves file and document as they were.
  auto main = std::make_unique<TNode>();
  main->Name = "CONFIG";
  TNode* tools = main->AddChild("TOOLS");
  if (FPlugins) {
    for (const TPlugin& tool : *FPlugins) {
      TNode* t = tools->AddChild("TOOL");
      t->SetAttr("TOOOLCLASS", Bytes(tool.ToolClass));
      t->SetAttr("CAPTION", Bytes(tool.Caption));
      t->SetAttr("EXENAME", Bytes(tool.ExeName));
      t->SetAttr("PARAMLINEDEFAULT", Bytes(tool.ParamLineDefault));
      // SWITCHES and PARAMS are written even when empty, and the loader reads an empty one as no
      // entries.
      TNode* switches = t->AddChild("SWITCHES");
      for (const TSwitchDef& s : tool.Switches) {
        TNode* n = switches->AddChild("SWITCH");
        n->SetAttr("KEY", Bytes(s.Key));
        n->SetAttr("DESCRIPTION", Bytes(s.Description));
        n->SetAttr("USEDEFAULT", s.UseDefault ? "1" : "0");
      }
      TNode* params = t->AddChild("PARAMS");
      for (const TParamDef& p : tool.Params) {
        TNode* n = params->AddChild("PARAM");
        n->SetAttr("KEY", CutKey(Bytes(p.Key)));
        n->SetAttr("TYPENAME", Bytes(p.TypeName));
        n->SetAttr("REQUIRED", p.Required ? "True" : "False");
        n->SetAttr("DESCRIPTION", Bytes(p.Description));
      }
    }
  }
  // A new document carries the standard header attributes; a cleared and refilled one
  // carries none, and the writer then names only the encoding.
  if (!FDocument) {
    // The first SaveToFile after construction or a load writes version, encoding and standalone.
    // CreateNewFile in that same state, and any later save, leave the header empty.
    FDocument = std::make_unique<TDocument>();
    FDocument->Header = {{"version", "1.0"}, {"encoding", "windows-1252"}, {"standalone", "yes"}};
    if (newFile) FDocument->Header.clear();
  } else {
    FDocument->Header.clear();
  }
  FDocument->Main = std::move(main);

  std::string out = "<?xml";
  if (FDocument->Header.empty()) {
    out += " encoding=\"windows-1252\"";
  } else {
    for (const auto& [name, value] : FDocument->Header) out += " " + name + "=\"" + value + "\"";
  }
  out += "?>\r\n";
  WriteNode(out, *FDocument->Main);
  WriteFileSafely(FileName, out, true);
}

}  // namespace corvanta
