#include "XmlNode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <mutex>
#include <new>
#include <ostream>
#include <unordered_map>
#include <typeinfo>
#include <unordered_set>

#include "DotNumber.h"
#include "FolderWalk.h"
#include "LargeBlocks.h"
#include "PaneMarkup.h"
#include "ProcessLifetime.h"
#include "SafeFile.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define XML_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define XML_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define XML_POISON(p, n) ((void)(p), (void)(n))
#define XML_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace corvanta {

// ---- memory of nodes -----------------------------------------------------------
//
// A read takes its nodes and attribute lists from blocks of its own, handing out
// pieces one after another; a piece is never reused, and a block goes back to the heap
// when every piece taken from it has been freed (on whatever thread) and the read has
// moved on. The blocks double from 2 KiB, so a short answer costs little, up to 2 MiB,
// which the system may back with one huge page: a read of many megabytes then touches
// a few dozen pages rather than tens of thousands, and the first touch of each page
// was most of its cost. Each piece is preceded by its block, or by none when it came
// from the heap outside a read.
namespace {

struct alignas(16) TXmlBlock {
  // Pieces not yet freed, plus kHeld while a read still takes pieces from it.
  std::atomic<uint64_t> Live;
  size_t Size;
};

struct alignas(16) TPieceHead {
  TXmlBlock* Block;
  size_t Size;
};

constexpr uint64_t kHeld = uint64_t(1) << 62;
constexpr size_t kFirstBlock = 2 * 1024;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Blocks of one huge page that reads have freed, kept for the next read (a file read
// again and again). Given back to the heap, such a block is asked for again with room
// for its alignment, which the heap's free pieces between blocks of the reads before
// rarely have: each read would grow the heap by its blocks and touch fresh pages.
class TBlockStock {
public:
  static TBlockStock& Get() {
    static TBlockStock* const stock = KeepForProcess(new TBlockStock);
    return *stock;
  }
  bool Put(void* block) {
    std::lock_guard<std::mutex> guard(FLock);
    if (FCount == kKept) return false;
    FBlocks[FCount++] = block;
    return true;
  }
  void* Take() {
    std::lock_guard<std::mutex> guard(FLock);
    return FCount ? FBlocks[--FCount] : nullptr;
  }

private:
  static constexpr size_t kKept = 16;  // 32 MiB at most
  std::mutex FLock;
  void* FBlocks[kKept] = {};
  size_t FCount = 0;
};

void FreeBlock(TXmlBlock* block) {
  const size_t size = block->Size;
  block->~TXmlBlock();
  XML_POISON(block, size);  // until a read takes it again
  if (size == kHugePage && TBlockStock::Get().Put(block)) return;
  XML_UNPOISON(block, size);
  FreeLarge(block, size);
}

void* NewLarge(size_t size) {
  if (size == kHugePage) {
    if (void* block = TBlockStock::Get().Take()) {
      XML_UNPOISON(block, size);
      return block;
    }
  }
  return AllocateLarge(size);
}

void ReleaseBlock(TXmlBlock* block, uint64_t count) {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) == count) FreeBlock(block);
}

// The blocks of one read.
class TXmlArena {
public:
  TXmlArena() = default;
  TXmlArena(const TXmlArena&) = delete;
  TXmlArena& operator=(const TXmlArena&) = delete;
  ~TXmlArena() { Retire(); }

  // The usual case without a call: room left in a block some of whose pieces are held.
  [[gnu::always_inline]] void* Allocate(size_t size) {
    const size_t need = sizeof(TPieceHead) + RoundUp(size, alignof(TPieceHead));
    if ((FHanded && FBlock->Live.load(std::memory_order_acquire) == kHeld - FHanded) ||
        static_cast<size_t>(FEnd - FNext) < need) [[unlikely]]
      return AllocateAfterCheck(size, need);
    return Take(size, need);
  }

private:
  [[gnu::noinline]] void* AllocateAfterCheck(size_t size, size_t need) {
    if (FHanded && FBlock->Live.load(std::memory_order_acquire) == kHeld - FHanded) Rewind();
    if (static_cast<size_t>(FEnd - FNext) < need) NewBlock(need);
    return Take(size, need);
  }

  [[gnu::always_inline]] void* Take(size_t size, size_t need) {
    auto* head = reinterpret_cast<TPieceHead*>(FNext);
    FNext += need;
    ++FHanded;
    head->Block = FBlock;
    head->Size = size;
    return head + 1;
  }

  void NewBlock(size_t need) {
    Retire();
    size_t size = std::max(FNextSize, sizeof(TXmlBlock) + need);
    if (size >= kHugePage) size = RoundUp(size, kHugePage);
    void* mem = NewLarge(size);
    FBlock = new (mem) TXmlBlock{{kHeld}, size};
    FNext = static_cast<char*>(mem) + sizeof(TXmlBlock);
    FEnd = static_cast<char*>(mem) + size;
    FHanded = 0;
    FNextSize = std::min(FNextSize * 2, kHugePage);
  }

  // Every piece of the current block has been freed (a list read one item at a time
  // frees each item before the next): the block is handed out again from its start, so
  // such a read keeps one small block instead of growing new ones.
  void Rewind() {
    XML_UNPOISON(FBlock + 1, FBlock->Size - sizeof(TXmlBlock));
    FBlock->Live.store(kHeld, std::memory_order_relaxed);  // no piece of it is held anywhere
    FNext = reinterpret_cast<char*>(FBlock + 1);
    FHanded = 0;
  }

  // The read takes no more pieces from the current block.
  void Retire() {
    if (!FBlock) return;
    ReleaseBlock(FBlock, kHeld - FHanded);
    FBlock = nullptr;
    FNext = FEnd = nullptr;
  }

  TXmlBlock* FBlock = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  uint64_t FHanded = 0;  // pieces taken from FBlock
  size_t FNextSize = kFirstBlock;
};

thread_local TXmlArena* tArena = nullptr;

// The whole file. A large one is read straight into memory that the system may back
// with huge pages, for the reason above, and that is not cleared before the read writes
// it; anything else, and every error, is left to ReadWholeFile.
TTextStream ReadXmlText(const std::string& name) {
  // Opened as every file the suite reads: no link of another user on the way.
  const int fd = OpenRegularFile(name);
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kHugePage)) {
    close(fd);
    return TTextStream(ReadWholeFile(name));
  }
  size_t room = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> data(new char[room + 1]);
  const auto advise = [&] {
    const uintptr_t from = RoundUp(reinterpret_cast<uintptr_t>(data.get()), kHugePage);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data.get()) + room) / kHugePage * kHugePage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  };
  advise();
  size_t got = 0;
  for (;;) {
    char more[65536];
    const bool inside = got < room;  // the file may have grown since fstat
    const ssize_t n = inside ? read(fd, data.get() + got, room - got) : read(fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return TTextStream(ReadWholeFile(name));
    }
    if (n == 0) break;
    if (!inside) {
      // Room for as much again.
      std::unique_ptr<char[]> larger(new char[room * 2 + sizeof more + 1]);
      std::memcpy(larger.get(), data.get(), got);
      std::memcpy(larger.get() + got, more, static_cast<size_t>(n));
      data = std::move(larger);
      room = room * 2 + sizeof more;
      advise();
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  data[got] = '\0';
  return TTextStream(std::move(data), got);
}

// Pieces asked for on this thread while it lives come from a read's own blocks.
class TXmlArenaScope {
public:
  TXmlArenaScope() : FPrevious(tArena) { tArena = &FArena; }
  ~TXmlArenaScope() { tArena = FPrevious; }
  TXmlArenaScope(const TXmlArenaScope&) = delete;
  TXmlArenaScope& operator=(const TXmlArenaScope&) = delete;

private:
  TXmlArena FArena;
  TXmlArena* FPrevious;
};

}  // namespace

void* XmlAllocate(size_t Size) {
  if (TXmlArena* arena = tArena) [[likely]]
    return arena->Allocate(Size);
  auto* head = static_cast<TPieceHead*>(::operator new(sizeof(TPieceHead) + Size));
  head->Block = nullptr;
  head->Size = Size;
  return head + 1;
}

void XmlFree(void* P) noexcept {
  if (!P) return;
  TPieceHead* head = static_cast<TPieceHead*>(P) - 1;
  if (!head->Block) {
    ::operator delete(head);
    return;
  }
  TXmlBlock* block = head->Block;
  XML_POISON(head, sizeof(TPieceHead) + head->Size);  // a later use or second free is reported
  ReleaseBlock(block, 1);
}

namespace {

const char kStdHeaderCp[] = "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n";
const char kStdHeaderUtf[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char kBom[] = "\xEF\xBB\xBF";

// Deeper nesting is refused: the tree code recurses, and no file of the suite
// comes anywhere near it.
constexpr size_t kMaxDepth = 512;

std::string LinePos(const TTextStream& s) {
  return "Line=" + std::to_string(static_cast<uint32_t>(s.LineCnt() + 1)) +
         " Char=" + std::to_string(static_cast<uint32_t>(s.CharCnt() + 1));
}

// A piece of the input quoted in an error message: at most its first 80 bytes (cut
// before a character, not inside one) and how long it was. A name of megabytes would
// otherwise make a message of megabytes, which a message box lays out for minutes.
std::string QuotedInMessage(std::string_view s) {
  constexpr size_t kQuoted = 80;
  if (s.size() <= kQuoted) return std::string(s);
  size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " B)";
}

// Names are short: compared by their first and last bytes in a word or two each (which
// cover the bytes between when they overlap) rather than byte by byte or by a call.
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  const auto same = [&](size_t at, auto word) {
    decltype(word) x, y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x == y;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!same(i, uint64_t())) return false;
    return same(n - 8, uint64_t());
  }
  if (n >= 4) return same(0, uint32_t()) && same(n - 4, uint32_t());
  if (n >= 2) return same(0, uint16_t()) && same(n - 2, uint16_t());
  return n == 0 || *p == *q;
}

// Looked at through the walk (FolderWalk.h), as the file is then read: a folder of the
// data tree another user swapped for his link is not looked into. A link the walk
// refuses stands at the name all the same, and the read says why it is not read.
bool FileExists(const std::string& name) {
  struct stat st;
  return LookAtFile(name, st) || errno == ELOOP;
}

std::vector<std::string_view> SplitPath(std::string_view path, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(sep, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

TLhXMLNode* MakePlain(TLhXMLNode* owner, std::string_view name, const TMsgOutEvent& msgOut) {
  return NewNode<TLhXMLNode>(owner, name, msgOut).release();
}

TRegNodeList*& CurrentRegistry() {
  static TRegNodeList program;
  static TRegNodeList* current = &program;
  return current;
}

// The registry's choice for the few element names of a document, looked up once each.
class TClassCache {
public:
  const TXmlClass* Find(std::string_view name) {
    for (const auto& e : FItems)
      if (e.first == name) return e.second;
    const TXmlClass* cls = RegNodeList().FindSmartClassDef(name);
    if (FItems.size() < 16) FItems.emplace_back(std::string(name), cls);
    return cls;
  }

private:
  std::vector<std::pair<std::string, const TXmlClass*>> FItems;
};

// The grammar of the dialect over a text stream. What is read goes to a Sink, which
// either builds nodes as it goes (TNodeBuilder: a document's, or a node load's from a
// parsed text) or only checks the text, which a node load then reads again
// (TXmlParsedDoc::TChecker):
//   Elem Main(name)                   the main element (name as program text)
//   Elem Child(parent, rawName)       a child element (name rule applies)
//   void Attribute(elem, rawName, rawValue, isText)  (isText: XmlValueIsText(rawValue))
//   void Header(rawName, rawValue)    a header attribute
//   void Close(elem)                  the element's end (not after "/>")
//   void EmptyChild(elem)             the end of an element written "<NAME/>"
//   const std::string& Name(elem), std::string NodePath(elem)
//   void CutShort(message)            the text ended inside open elements
//   bool Checked()                    the text was read through once already:
//                                     closing names need no test, the end no message
template <class Sink>
class XmlGrammar {
public:
  XmlGrammar(TTextStream& s, Sink& sink) : FS(s), FSink(sink) {}

  void Run() {
    FS.Seek(0);
    const std::string_view d = FS.Text();
    if (d.size() >= 3 && d.compare(0, 3, kBom) == 0) {
      FUtf = true;
      FSink.FUtf = true;
      FS.Seek(3);
      FS.ResetCounters();
    }
    bool mainSeen = false;
    for (;;) {
      std::string_view tok;
      TXmlTokenFlags fl = FS.ReadTocken(tok);
      // A document whose whole main element is one empty-element tag at the very
      // end of the text ("<EVENTS_LIST/>" without a line end) still has that element.
      bool lastEmptyMain = !mainSeen && fl.Has(flOPEN) && fl.Has(flCLOSE) && fl.Has(flSLASH_EMP) &&
                           !fl.Has(flQUESTION);
      if (fl.Has(flEND) && !lastEmptyMain) return;
      if (!mainSeen) {
        if (fl.Has(flOPEN) && fl.Has(flQUESTION)) {
          if (!ReadHeader(fl)) return;
          continue;
        }
        if (fl.Has(flOPEN)) {
          mainSeen = true;
          if (!ReadMain(tok, fl)) return;
          continue;
        }
        throw XLhException(4, "Xml. Section is not open. " + LinePos(FS));
      }
      if (fl.Has(flOPEN)) throw XLhException(5, "Xml Error. Duplicated main node. " + LinePos(FS));
      throw XLhException(4, "Xml. Section is not open. " + LinePos(FS));
    }
  }

private:
  using Elem = typename Sink::Elem;

  // False when the text ended inside the header.
  bool ReadHeader(TXmlTokenFlags fl) {
    if (fl.Has(flCLOSE)) return true;  // "<?xml?>"
    for (;;) {
      std::string_view tok;
      fl = FS.ReadTocken(tok);
      if (fl.Has(flEND)) return false;
      if (fl.Has(flEQU)) {
        std::string_view raw;
        TXmlTokenFlags vfl = FS.ReadTocken(raw);
        FSink.Header(tok, raw);
        if (vfl.Has(flEND)) return false;
        continue;
      }
      if (fl.Has(flCLOSE)) {
        if (!fl.Has(flQUESTION)) throw XLhException(6, "Xml Error. Closing Xml attributes without \"?\".");
        return true;
      }
    }
  }

  // False when the text ended inside the main element.
  bool ReadMain(std::string_view tok, TXmlTokenFlags fl) {
    Elem main = FSink.Main(XmlNameToText(tok, FUtf));
    if (fl.Has(flSLASH_EMP)) {
      FSink.EmptyChild(main);
      return true;
    }
    return ReadContent(main);
  }

  // Reads the value of the attribute Name of elem; false when the text ended with it.
  bool ReadAttributeValue(std::vector<Elem>& open, Elem elem, std::string_view Name) {
    std::string_view value;
    bool isText = false;
    TXmlTokenFlags vfl = FS.ReadValueTocken(value, isText);
    FSink.Attribute(elem, Name, value, isText);
    if (!vfl.Has(flEND)) return true;
    EndOfText(open, {}, TXmlTokenFlags());
    return false;
  }

  // Reads the content of top and of the elements opened inside it. False when the
  // text ended first.
  bool ReadContent(Elem top) {
    std::vector<Elem> open{top};
    while (!open.empty()) {
      Elem elem = open.back();
      std::string_view tok;
      if (!FS.AtMarkup()) {  // else no attribute can be read here
        // Locals of their own, whose address no call out of line takes: they stay in
        // registers. Through memory (as tok, which the general reader writes), each
        // attribute queued would load as one 16-byte word the two 8-byte words just
        // stored, and wait for them to be written first.
        std::string_view name, value;
        bool isText = false;
        if constexpr (requires { FSink.Expected(elem); }) {
          // The usual case: the name the sink expects, compared at once rather than scanned.
          if (const TTextStream::TExpected* e = FSink.Expected(elem); e && FS.ReadExpectedAttribute(*e, name, value, isText)) {
            // And the element's next ones as long as they follow the expected names.
            do e = FSink.ExpectedAttribute(elem, name, value, isText);
            while (e && FS.ReadExpectedAttribute(*e, name, value, isText));
            continue;
          }
        }
        if (FS.ReadAttribute(name, value, isText)) {  // the usual case, in one call
          FSink.Attribute(elem, name, value, isText);
          continue;
        }
      }
      TXmlTokenFlags fl = FS.ReadAnyTocken(tok);
      if (fl.Has(flEND)) {
        EndOfText(open, tok, fl);
        return false;
      }
      if (fl.Has(flEQU)) {
        if (!ReadAttributeValue(open, elem, tok)) return false;
        continue;
      }
      if (fl.Empty()) {
        // A word: an attribute name when a lone "=" follows, else an attribute
        // with an empty value (and the token after it is read again).
        TTextStream::Mark mark = FS.GetMark();
        std::string_view next;
        TXmlTokenFlags nfl = FS.ReadTocken(next);
        if (nfl.Only({flEQU}) && next.empty()) {
          if (!ReadAttributeValue(open, elem, tok)) return false;
        } else {
          FSink.Attribute(elem, tok, {}, true);
          FS.GoBack(mark);
        }
        continue;
      }
      if (fl.Has(flOPEN) && !fl.Has(flSLASH)) {
        Elem child = FSink.Child(elem, tok);
        if (fl.Has(flSLASH_EMP)) {
          FSink.EmptyChild(child);
        } else {
          if (open.size() >= kMaxDepth) throw XLhException(4, "Xml. Nodes nested too deep. " + LinePos(FS));
          open.push_back(child);
        }
        continue;
      }
      if (fl.Has(flSLASH)) {
        if (fl.Has(flOPEN) && !FSink.Checked() && !XmlSameNameBytes(tok, FSink.Name(elem), FUtf)) {
          throw XLhException(2, "XML. Closing wrong node: " + FSink.NodePath(elem) + "\\" +
                                    QuotedInMessage(XmlNameToText(tok, FUtf)) + ". " + LinePos(FS));
        }
        FSink.Close(elem);
        open.pop_back();
        continue;
      }
      // Anything else (a word directly before ">", the ">" of a start tag) is ignored.
    }
    return true;
  }

  // The text ended with the elements in open still open. The token that reached the
  // end is not examined, but when it is the proper end of the main element the
  // text was complete.
  void EndOfText(std::vector<Elem>& open, std::string_view tok, TXmlTokenFlags fl) {
    bool closesLast = FSink.Checked() || (open.size() == 1 && fl.Has(flSLASH) && fl.Has(flCLOSE) &&
                      (!fl.Has(flOPEN) || XmlSameNameBytes(tok, FSink.Name(open.back()), FUtf)));
    if (!closesLast)
      FSink.CutShort(PaneLine(TSeverity::Warning,
                              "Xml. Text ends inside open node: " + FSink.NodePath(open.back()) + ". " + LinePos(FS)));
    while (!open.empty()) {
      FSink.Close(open.back());
      open.pop_back();
    }
  }

  TTextStream& FS;
  Sink& FSink;
  bool FUtf = false;
};

}  // namespace

// Checks a text as a node load reads it, keeping nothing but the open elements' names:
// a node is changed only after its whole text has proved readable.
class TXmlParsedDoc::TChecker {
public:
  using Elem = uint32_t;  // the depth
  explicit TChecker(TXmlParsedDoc& doc) : FDoc(doc) {}

  void Header(std::string_view rawName, std::string_view) {
    std::string name = XmlNameToText(rawName, FUtf);
    if (!CheckName(name)) throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(name));
  }
  uint32_t Main(const std::string& name) {
    FDoc.FHasMain = true;
    FDoc.FMainName = name;
    FNames.assign(1, name);
    return 0;
  }
  uint32_t Child(uint32_t parent, std::string_view rawName) {
    const uint32_t depth = parent + 1;
    // The name the element before at this depth had (checked then, and ASCII, so its
    // bytes are its text): a list's items, one after another.
    FPlace = 0;
    if (depth < FNames.size() && !rawName.empty() && SameBytes(FNames[depth], rawName)) return depth;
    std::string name = XmlNameToText(rawName, FUtf);
    if (name.empty() || !CheckName(name)) throw XLhException(7, "XML. Wrong node name:" + QuotedInMessage(name));
    if (FNames.size() <= depth) FNames.resize(depth + 1);
    FNames[depth] = std::move(name);
    return depth;
  }
  void Attribute(uint32_t, std::string_view rawName, std::string_view, bool) {
    // A name that obeys the rule is ASCII and so its own text: the usual case, one scan.
    if (!CheckName(rawName)) {
      CheckOtherName(rawName);
    } else if (FPlace < kExpected) {
      FExpected[FPlace].Set(rawName);
    }
    ++FPlace;
  }
  // A name checked before, in the same place of the element before: the usual case,
  // compared at once and not checked again.
  [[gnu::always_inline]] const TTextStream::TExpected* Expected(uint32_t) const {
    return FPlace < kExpected && FExpected[FPlace].Size != 0 ? &FExpected[FPlace] : nullptr;
  }
  // Gives what Expected would give for the next attribute.
  [[gnu::always_inline]] const TTextStream::TExpected* ExpectedAttribute(uint32_t e, std::string_view, std::string_view,
                                                                         bool) {
    ++FPlace;
    return Expected(e);
  }
  void EmptyChild(uint32_t) { FPlace = 0; }
  void Close(uint32_t) { FPlace = 0; }
  const std::string& Name(uint32_t e) const { return FNames[e]; }
  std::string NodePath(uint32_t e) const {
    std::string path = FNames[0];
    for (uint32_t d = 1; d <= e; ++d) path += "\\" + FNames[d];
    return path;
  }
  void CutShort(const std::string& msg) {
    FDoc.FCutShort = true;
    if (FDoc.FMsgOut) FDoc.FMsgOut(msg);
  }
  bool Checked() const { return false; }

  bool FUtf = false;

private:
  [[gnu::noinline]] void CheckOtherName(std::string_view rawName) const {
    if (XmlNameIsText(rawName) ? CheckName(rawName) : CheckName(XmlNameToText(rawName, FUtf))) return;
    throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(XmlNameToText(rawName, FUtf)));
  }

  TXmlParsedDoc& FDoc;
  std::vector<std::string> FNames;  // of the open elements, by depth
  static constexpr size_t kExpected = 16;
  TTextStream::TExpected FExpected[kExpected];  // checked names, by their place in an element
  size_t FPlace = 0;                             // of the next attribute in its element
};

namespace {

// Finds the element a key path names in a checked text (TXmlParsedDoc::FindKey): the
// first child of each name, level by level below the main element.
class TKeyFinder {
public:
  using Elem = uint32_t;  // the depth
  explicit TKeyFinder(const std::vector<std::string_view>& parts) : FParts(parts) {}

  void Header(std::string_view, std::string_view) {}
  uint32_t Main(const std::string& name) {
    FFoundName = name;
    if (FParts.size() == 1) FDone = true;
    return 0;
  }
  uint32_t Child(uint32_t parent, std::string_view rawName) {
    ++FOrdinal;
    const uint32_t depth = parent + 1;
    if (!FDone && !FFailed && parent == FMatched && depth < FParts.size()) {
      std::string name = XmlNameToText(rawName, FUtf);
      if (XmlSameText(name, FParts[depth])) {
        FMatched = depth;
        FFound = FOrdinal;
        FFoundName = std::move(name);
        FDone = depth + 1 == FParts.size();
      }
    }
    return depth;
  }
  void Attribute(uint32_t, std::string_view, std::string_view, bool) {}
  // The matched element ended without the next part of the path.
  void EmptyChild(uint32_t e) { Close(e); }
  void Close(uint32_t e) {
    if (!FDone && e == FMatched) FFailed = true;
  }
  const std::string& Name(uint32_t) const { return FFoundName; }
  std::string NodePath(uint32_t) const { return {}; }
  void CutShort(const std::string&) {}
  bool Checked() const { return true; }

  bool Found() const { return FDone; }
  uint32_t Ordinal() const { return FFound; }
  const std::string& FoundName() const { return FFoundName; }

  bool FUtf = false;

private:
  const std::vector<std::string_view>& FParts;
  uint32_t FOrdinal = 0, FMatched = 0, FFound = 0;
  bool FDone = false, FFailed = false;
  std::string FFoundName;
};

}  // namespace

// Builds nodes as the grammar reads: either a document's (TLhXmlDocument: the text is
// checked as it goes, attributes run no hooks) or, from a checked text, a node load's
// subtree (each node's ExecAttrib per attribute, InitSelfVar after its subtree). An
// element's attributes wait until its first child or its end, so that its list is
// made once at its size and its values are decoded straight into it.
class TNodeBuilder {
public:
  using Elem = TLhXMLNode*;  // nullptr outside the subtree being built

  // A document's nodes.
  TNodeBuilder(TLhXmlDocument& doc, TForceBaseClass force) : FDoc(&doc), FForce(force) {}
  // Root's subtree from the element numbered Target of a checked text.
  TNodeBuilder(TLhXMLNode& root, uint32_t target, TForceBaseClass force)
      : FRoot(&root), FTarget(target), FForce(force) {}

  void Header(std::string_view rawName, std::string_view raw) {
    if (!FDoc) return;
    std::string name = XmlNameToText(rawName, FUtf);
    TAttribItem* a = FDoc->XmlAttrib.Find(name);
    if (!a) a = FDoc->XmlAttrib.Add(name);
    a->FSetPrvValue(FUtf, raw);
  }

  TLhXMLNode* Main(const std::string& name) {
    if (!FDoc) return FTarget == 0 ? StartRoot(name) : nullptr;
    TLhXMLNode* main = FForce == frForceBase ? MakePlain(nullptr, name, FDoc->FMsgOut) : FDoc->DoCreateMainNode(name);
    FDoc->MainNode.reset(main);
    main->Clear(true);
    return main;
  }

  TLhXMLNode* Child(TLhXMLNode* parent, std::string_view rawName) {
    ++FOrdinal;
    if (!parent) return FOrdinal == FTarget ? StartRoot(XmlNameToText(rawName, FUtf)) : nullptr;
    Flush(parent);
    TLhXMLNode* child;
    if (const TSeenName* seen = FindSeen(rawName)) {
      // A name met before: its text, class and check are known.
      const std::string_view lookup = FForce != frForceBase ? std::string_view(seen->Name.Str())
                                      : FDoc                ? parent->TName()
                                                            : TLhXMLNode::ClassTName();
      const TXmlClass* cls = FForce == frForceBase ? FClasses.Find(lookup) : seen->Class;
      if (!cls || cls == &XmlClassOf<TLhXMLNode>()) return parent->MakePlainChild(seen->Name);
      child = parent->MakeChild(cls, lookup);
      if (!child->FNodeName.SameKept(seen->Name) && child->FNodeName.Str() != seen->Name.Str())
        child->FNodeName = seen->Name;
    } else {
      std::string name = XmlNameToText(rawName, FUtf);
      std::string_view lookup = FForce == frForceBase ? (FDoc ? parent->TName() : TLhXMLNode::ClassTName())
                                                      : std::string_view(name);
      const TXmlClass* cls = FClasses.Find(lookup);
      child = parent->MakeChild(cls, lookup);
      child->FSetNodeName(name);
      if (FSeen.size() < kSeenNames) FSeen.push_back({std::string(rawName), TXmlName(name), FForce == frForceBase ? nullptr : cls});
    }
    if (FDoc) {
      child->Clear(true);
    } else {
      child->ChildsClear();
      child->FAttributes.Clear();
    }
    return child;
  }

  // A repeated name replaces the earlier value and keeps its place and spelling.
  // Elements of a list repeat their attribute names in the same order. A name the
  // element before had in this place, after the same names, was checked then and
  // differs from the names before it: the usual case, handled here in the grammar's loop.
  [[gnu::always_inline]] void Attribute(TLhXMLNode* node, std::string_view rawName, std::string_view rawValue,
                                        bool isText) {
    // (With no element's attributes waiting, none are: the first attribute of an element.)
    const size_t place = FPending.size();
    if (node && (node == FPendingFor || !FPendingFor) && FSameSoFar && place < FLastCount &&
        SameBytes(FLastNames[place].Str(), rawName) && node->FAttributes.Count() == 0) {
      FPendingFor = node;
      FPending.Push(rawName, rawValue, isText, true);
      return;
    }
    OtherAttribute(node, rawName, rawValue, isText);
  }

  // The bytes the next attribute of node is expected to start with: the name the
  // element before had in its place (Attribute's usual case), "=" and the opening quote.
  [[gnu::always_inline]] const TTextStream::TExpected* Expected(TLhXMLNode* node) const {
    const size_t place = FPending.size();
    if (node && (node == FPendingFor || !FPendingFor) && FSameSoFar && place < FLastCount &&
        FExpected[place].Size != 0 && node->FAttributes.Count() == 0)
      return &FExpected[place];
    return nullptr;
  }
  // The attribute Expected foretold, as Attribute queues it. Gives what Expected would
  // give for the next attribute (the element's conditions hold as they did).
  [[gnu::always_inline]] const TTextStream::TExpected* ExpectedAttribute(TLhXMLNode* node, std::string_view rawName,
                                                                         std::string_view rawValue, bool isText) {
    FPendingFor = node;
    FPending.Push(rawName, rawValue, isText, true);
    const size_t place = FPending.size();
    return place < FLastCount && FExpected[place].Size != 0 ? &FExpected[place] : nullptr;
  }

  [[gnu::noinline]] void OtherAttribute(TLhXMLNode* node, std::string_view rawName, std::string_view rawValue,
                                        bool isText) {
    if (!node) return;
    if (node != FPendingFor) {
      if (FPendingFor) Flush(FPendingFor);
      FPendingFor = node;
    }
    const size_t place = FPending.size();
    if (FSameSoFar && place < FLastCount && SameBytes(FLastNames[place].Str(), rawName)) {
      if (node->FAttributes.Count() == 0 || !AfterChild(*node, rawName, rawValue, isText))
        FPending.Push(rawName, rawValue, isText, true);
      return;
    }
    FSameSoFar = false;
    // A name outside ASCII breaks the name rule and can equal no name kept. One that
    // obeys the rule is ASCII (the usual case, one scan).
    const bool good = CheckName(rawName);
    if (!good && !XmlNameIsText(rawName))
      throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(XmlNameToText(rawName, FUtf)));
    if (TPending* same = FindPending(rawName)) {
      same->Value = rawValue;
      same->IsText = isText;
      return;
    }
    if (node->FAttributes.Count() != 0 && AfterChild(*node, rawName, rawValue, isText)) return;
    if (!good) throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(rawName));
    FPending.Push(rawName, rawValue, isText, false);
    if (FPending.size() > kFewAttributes) Index();
  }

  void EmptyChild(TLhXMLNode* node) {
    if (node && !FDoc) Close(node);
  }
  void Close(TLhXMLNode* node) {
    if (!node) return;
    Flush(node);
    node->InitSelfVar();
    if (node->FOwner != FRoot || node == FRoot) return;
    if (FTake) {
      std::unique_ptr<TLhXMLNode> taken(node);  // freed (and detached) whatever Take does
      (*FTake)(*node);
    }
    if (FStop.stop_requested()) throw XLhException(0, "XML.Load stopped");
  }
  const std::string& Name(TLhXMLNode* node) const { return node->NodeName(); }
  std::string NodePath(TLhXMLNode* node) const { return node->GetNodePath(); }
  void CutShort(const std::string& msg) {
    if (!FDoc) return;
    FDoc->FCutShort = true;
    if (FDoc->FMsgOut) FDoc->FMsgOut(msg);
  }
  bool Checked() const { return FDoc == nullptr; }

  bool FUtf = false;
  // Set: each child of the root goes here once read, and is freed.
  const std::function<void(TLhXMLNode&)>* FTake = nullptr;
  // Asked after each child of the root: a load given up ends there.
  std::stop_token FStop;

private:
  // Up to this many attributes an element's are searched one by one; beyond, by name.
  static constexpr size_t kFewAttributes = 16;
  struct TPending {
    TPending(std::string_view name, std::string_view value, bool isText, bool same)
        : Name(name), Value(value), IsText(isText), Same(same) {}
    std::string_view Name, Value;
    bool IsText;  // XmlValueIsText(Value)
    bool Same;    // Name is FLastNames[its place]
  };

  // An attribute written after a child of node: true when it names one node has.
  bool AfterChild(TLhXMLNode& node, std::string_view rawName, std::string_view rawValue, bool isText) {
    TAttribItem* a = node.FAttributes.Find(rawName);
    if (!a) return false;
    SetValue(node, *a, rawValue, isText);
    return true;
  }

  TLhXMLNode* StartRoot(const std::string& name) {
    FRoot->ChildsClear();
    FRoot->FAttributes.Clear();
    FRoot->FSetNodeName(name);
    return FRoot;
  }

  // Element names met in this read, with their text and class (found once each).
  static constexpr size_t kSeenNames = 8;
  struct TSeenName {
    std::string Raw;
    TXmlName Name;
    const TXmlClass* Class;  // when FForce is frNoForceBase
  };
  const TSeenName* FindSeen(std::string_view rawName) const {
    for (const TSeenName& s : FSeen)
      if (SameBytes(s.Raw, rawName)) return &s;
    return nullptr;
  }

  TPending* FindPending(std::string_view name) {
    if (FPending.size() > kFewAttributes) {
      auto it = FByName.find(HXUpperCase(name));
      return it == FByName.end() ? nullptr : &FPending[it->second];
    }
    // Names are ASCII here: two that differ in a first byte beyond case are not the same.
    for (TPending& p : FPending)
      if (p.Name.size() == name.size() && (name.empty() || ((p.Name[0] ^ name[0]) & ~0x20) == 0) &&
          XmlSameText(p.Name, name))
        return &p;
    return nullptr;
  }

  void Index() {
    if (FPending.size() == kFewAttributes + 1)
      for (size_t i = 0; i + 1 < FPending.size(); ++i) FByName.emplace(HXUpperCase(FPending[i].Name), i);
    FByName.emplace(HXUpperCase(FPending.back().Name), FPending.size() - 1);
  }

  // The value as program text, decoded only when it needs it.
  std::string_view Text(std::string_view raw, bool isText) {
    if (isText) return raw;
    FDecoded = XmlValueToText(raw, FUtf);
    return FDecoded;
  }

  void SetValue(TLhXMLNode& node, TAttribItem& a, std::string_view raw, bool isText) {
    a.FSetValue(Text(raw, isText));
    if (!FDoc && HasHook(node)) RunHook(node, a);
  }

  // The node's ExecAttrib for the attribute a, just set.
  // A plain node's hook does nothing.
  static bool HasHook(const TLhXMLNode& node) { return typeid(node) != typeid(TLhXMLNode); }

  void RunHook(TLhXMLNode& node, const TAttribItem& a) {
    // Copies for the hook: the list may move while it runs. A kept name stays put; one
    // the attribute holds alone goes with it.
    const std::string* name = &a.Name().Str();
    if (!a.Name().Kept()) name = &FName.assign(*name);
    FValue.assign(a.Value());
    try {
      node.CallExecAttrib(*name, FValue);
    } catch (const std::exception&) {
      node.DoMsgOut(PaneLine(TSeverity::Normal, "Attribute parsing error: [" + *name + "]=\"" + FValue + "\""));
    }
  }

  // The name of the i-th attribute of an element. Elements of a list repeat their
  // attribute names in the same order: the name the element before had in that place
  // is tried first.
  const TXmlName& NameAt(size_t i, std::string_view text) {
    if (i >= kFewAttributes) return FOtherName = TXmlName(text);
    TXmlName& last = FLastNames[i];
    if (!SameBytes(last.Str(), text)) {
      last = TXmlName(text);
      FExpected[i].Set(text);
      FLastIsId[i] = TAttribItem::IsIdName(text);
    }
    return last;
  }

  // Asked at every element's start (for its parent) and end: most of them have nothing
  // waiting, and are told so here without a call.
  [[gnu::always_inline]] void Flush(TLhXMLNode* node) {
    if (node == FPendingFor) FlushPending(node);
  }

  [[gnu::noinline]] void FlushPending(TLhXMLNode* node) {
    FPendingFor = nullptr;
    FSameSoFar = true;
    if (FPending.size() == 0) return;
    TAttribList& list = node->FAttributes;
    const bool hooks = !FDoc && HasHook(*node);
    if (!hooks && list.Count() == 0) {
      // The usual case: the values decoded first, so that the list and the values too
      // long to be held inline are made in one piece.
      const size_t n = FPending.size();
      if (FDecodedValues.size() < n) FDecodedValues.resize(n);
      size_t bytes = 0;
      for (size_t i = 0; i < n; ++i) {
        TPending& p = FPending[i];
        if (!p.IsText) {
          XmlValueToText(p.Value, FUtf, FDecodedValues[i]);
          p.Value = FDecodedValues[i];
        }
        bytes += TXmlValue::RoomFor(p.Value);
      }
      char* room = list.ReserveWithValues(n, bytes);
      for (size_t i = 0; i < n; ++i) {
        const TPending& p = FPending[i];
        const TXmlName& name = p.Same ? FLastNames[i] : NameAt(i, p.Name);
        list.AddPlaced(name, p.Value, room, i < kFewAttributes ? FLastIsId[i] : TAttribItem::IsIdName(name.Str()));
      }
    } else {
      list.Reserve(list.Count() + FPending.size());
      for (size_t i = 0; i < FPending.size(); ++i) {
        const TPending& p = FPending[i];
        const TXmlName& name = p.Same ? FLastNames[i] : NameAt(i, p.Name);
        TAttribItem* a = p.IsText ? list.Add(name, p.Value) : list.Add(name, XmlValueToText(p.Value, FUtf));
        if (hooks) RunHook(*node, *a);
      }
    }
    // The names now in FLastNames, each unlike the ones before it.
    FLastCount = std::min(FPending.size(), kFewAttributes);
    FPending.clear();
    if (!FByName.empty()) FByName.clear();  // a clearing writes every bucket
  }

  TXmlArenaScope FArena;  // the nodes of this read
  TLhXmlDocument* FDoc = nullptr;
  TLhXMLNode* FRoot = nullptr;
  uint32_t FTarget = 0;
  uint32_t FOrdinal = 0;
  TForceBaseClass FForce;
  TClassCache FClasses;
  // The attributes waiting for their element's list. Kept from element to element,
  // each element's written over the ones before: no construction or call for each.
  class TPendingList {
  public:
    size_t size() const { return FCount; }
    TPending& operator[](size_t i) { return FItems[i]; }
    TPending& back() { return FItems[FCount - 1]; }
    TPending* begin() { return FItems.data(); }
    TPending* end() { return FItems.data() + FCount; }
    // Every attribute read passes here. No address of an argument goes out of line
    // (as a growth by emplace_back would take it): they stay in registers then, where
    // through memory each would be stored and loaded again as one 16-byte word, which
    // waits until both halves are written.
    [[gnu::always_inline]] void Push(std::string_view name, std::string_view value, bool isText, bool same) {
      if (FCount == FRoom) [[unlikely]]
        Grow();
      TPending& p = FItems[FCount];
      p.Name = name;
      p.Value = value;
      p.IsText = isText;
      p.Same = same;
      ++FCount;
    }
    void clear() { FCount = 0; }

  private:
    [[gnu::noinline]] void Grow() {
      FItems.resize(FItems.size() * 2 + 8, TPending({}, {}, false, false));
      FRoom = FItems.size();
    }

    std::vector<TPending> FItems;
    size_t FRoom = 0;  // FItems.size(), kept at hand
    size_t FCount = 0;
  };
  TLhXMLNode* FPendingFor = nullptr;  // whose attributes wait in FPending
  TPendingList FPending;
  std::vector<TSeenName> FSeen;
  TXmlName FLastNames[kFewAttributes];  // see NameAt
  TTextStream::TExpected FExpected[kFewAttributes];  // FLastNames' text, see Expected
  bool FLastIsId[kFewAttributes] = {};               // FLastNames' that are "NAME"
  TXmlName FOtherName;                   // NameAt's beyond them
  size_t FLastCount = 0;                 // of FLastNames, those of the element last flushed
  bool FSameSoFar = true;                // the pending names are FLastNames' first ones
  std::unordered_map<std::string, size_t> FByName;
  std::string FDecoded, FName, FValue;
  std::vector<std::string> FDecodedValues;  // of the element being flushed, by place
};

TXmlParsedDoc::TXmlParsedDoc(TMsgOutEvent AMsgOut) : FMsgOut(std::move(AMsgOut)) {}

TXmlParsedDoc::~TXmlParsedDoc() = default;

void TXmlParsedDoc::Read() {
  FHasMain = false;
  FCutShort = false;
  FMainName.clear();
  FKeyNames.clear();
  TChecker checker(*this);
  XmlGrammar<TChecker>(FText, checker).Run();
}

void TXmlParsedDoc::LoadFromFile(const std::string& FName) {
  if (FName.empty()) throw XLhException(3, "NO File Name");
  if (!FileExists(FName)) throw XLhException(10, "File \"" + FName + "\" not exist");
  FText = ReadXmlText(FName);
  Read();
}

void TXmlParsedDoc::LoadFromStream(std::istream& Stream) {
  Stream.clear();
  Stream.seekg(0);
  FText = TTextStream(std::string{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()});
  Read();
}

void TXmlParsedDoc::LoadFromStr(std::string_view Str) {
  FText = TTextStream(std::string(Str));
  Read();
}

void TXmlParsedDoc::TakeStr(std::string&& Str) {
  FText = TTextStream(std::move(Str));
  Read();
}

std::string TXmlParsedDoc::ReleaseStr() {
  std::string text = std::move(FText.Data());
  FText = TTextStream();
  FHasMain = FCutShort = false;
  return text;
}

std::string_view TXmlParsedDoc::ElemName(uint32_t Elem) const {
  if (Elem == 0) return FMainName;
  for (const auto& [e, name] : FKeyNames)
    if (e == Elem) return name;
  return {};
}

TXmlParsedDoc::TKey TXmlParsedDoc::FindKey(std::string_view NodePath) const {
  std::vector<std::string_view> parts = SplitPath(NodePath, '\\');
  if (parts.empty()) return {MainElem(), {}};
  if (!FHasMain) return {npos, std::string(parts.back())};
  if (FMainName != parts[0]) throw XLhException(7, "XML. Wrong main node name.");
  if (parts.size() == 1) return {0, {}};
  TKeyFinder finder(parts);
  XmlGrammar<TKeyFinder>(FText, finder).Run();
  if (!finder.Found()) return {npos, std::string(parts.back())};
  FKeyNames.emplace_back(finder.Ordinal(), finder.FoundName());
  return {finder.Ordinal(), {}};
}

// ---- TXmlName --------------------------------------------------------------------

namespace {

// Names longer than this, or past this many distinct ones, are not kept.
constexpr size_t kMaxKeptLength = 64;
constexpr size_t kMaxKeptNames = 65536;

struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct TNameTable {
  std::mutex Lock;
  std::unordered_set<std::string, TNameHash, std::equal_to<>> Names;
};

// Never freed: nodes held by statics may still name their names at exit.
TNameTable& NameTable() {
  static TNameTable* table = KeepForProcess(new TNameTable);
  return *table;
}

// The kept text equal to s, or nullptr when s is not to be kept. A thread's recent
// names are found without the lock, each in a slot of its own chosen by its length and
// a few of its bytes: a document's few names, met again with every element, cost one
// comparison each.
const std::string* KeptName(std::string_view s) {
  if (s.size() > kMaxKeptLength) return nullptr;
  constexpr unsigned kRecent = 64;
  thread_local const std::string* recent[kRecent] = {};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned slot = (static_cast<unsigned>(s.size()) * 31u + byte(0) * 7u + byte(s.size() / 2) * 3u +
                         byte(s.size() - 1)) % kRecent;
  if (const std::string* r = recent[slot]; r && SameBytes(*r, s)) return r;
  const std::string* kept = nullptr;
  {
    TNameTable& table = NameTable();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto it = table.Names.find(s);
    if (it == table.Names.end()) {
      if (table.Names.size() >= kMaxKeptNames) return nullptr;
      it = table.Names.emplace(s).first;
    }
    kept = &*it;
  }
  recent[slot] = kept;
  return kept;
}

}  // namespace

const std::string* TXmlName::NewEmpty() { return KeepForProcess(new std::string); }

TXmlName::TXmlName(std::string_view Text) {
  if (Text.empty()) {
    FBits = reinterpret_cast<uintptr_t>(&Empty());
  } else if (const std::string* kept = KeptName(Text)) {
    FBits = reinterpret_cast<uintptr_t>(kept);
  } else {
    FBits = reinterpret_cast<uintptr_t>(new std::string(Text)) | 1;
  }
}

void TXmlName::CopyOwned() { FBits = reinterpret_cast<uintptr_t>(new std::string(Str())) | 1; }

TXmlName& TXmlName::operator=(const TXmlName& Other) {
  if (this != &Other) *this = TXmlName(Other);
  return *this;
}

TXmlName& TXmlName::operator=(TXmlName&& Other) noexcept {
  if (this != &Other) {
    Release();
    FBits = Other.FBits;
    Other.FBits = reinterpret_cast<uintptr_t>(&Empty());
  }
  return *this;
}

void TXmlName::Release() {
  if (FBits & 1) delete reinterpret_cast<std::string*>(FBits & ~uintptr_t(1));
}

// ---- TAttribItem / TAttribList -----------------------------------------------

TAttribItem::TAttribItem(TAttribList* ownerList, std::string_view name) : FOwnerList(ownerList) {
  FSetAtrName(name);
}

void TAttribItem::FSetAtrName(std::string_view name) {
  if (!CheckName(name)) throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(name));
  FAtrName = TXmlName(name);
}

namespace {
// The n bytes of src with "a".."z" upper-cased, written to dst, eight bytes at a time;
// false (dst partly written) when src holds a byte from 0x80 up, which needs HXUpperCase.
bool UpperAsciiCopy(const char* src, char* dst, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // Below 0x80 no byte carries into the next: the top bit says "from 'a' on" and "from
  // '{' on", and the small letters lose 0x20. The last eight bytes may overlap the eight
  // before them: both writes are made from src, so they agree.
  const auto upper8 = [&](size_t at) {
    uint64_t v;
    std::memcpy(&v, src + at, 8);
    if (v & kHigh) return false;
    const uint64_t small = (v + kOnes * (0x80 - 'a')) & ~(v + kOnes * (0x80 - 'z' - 1)) & kHigh;
    v -= small >> 2;
    std::memcpy(dst + at, &v, 8);
    return true;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!upper8(i)) return false;
    return upper8(n - 8);
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    if (c >= 0x80) return false;
    dst[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - 32 : c);
  }
  return true;
}
}  // namespace

void TAttribItem::FSetValue(std::string_view value) {
  FValue.Assign(value);
  TakeId();
}

void TAttribItem::SetListId() {
  std::string& id = FOwnerList->FIDAttrbValue;
  const std::string_view value = FValue.View();
  // Made at its final size and upper-cased as HXUpperCase does while copied: every
  // element of a list has an id. The value lives in the item, never in id.
  id.resize(value.size());
  if (!UpperAsciiCopy(value.data(), id.data(), value.size())) id = HXUpperCase(value);
  FOwnerList->FIDAttrbExist = true;
}

void TAttribItem::FSetPrvValue(bool utf, std::string_view raw) { FSetValue(XmlValueToText(raw, utf)); }

void TXmlValue::Init(std::string_view v) {
  if (v.size() <= kInline) {
    CopyShort(FInline, v);
    FSize = v.size();
    return;
  }
  char* own = static_cast<char*>(XmlAllocate(v.size()));
  std::memcpy(own, v.data(), v.size());
  FPtr = own;
  FSize = v.size() | kOwnedBit;
}

TXmlValue::TXmlValue(TXmlValue&& Other) {
  if (Other.Kind() == kOwned) {
    FPtr = Other.FPtr;
    FSize = Other.FSize;
  } else {
    Init(Other.View());
    if (Other.Kind() == kHeldInline) return;
  }
  Other.FSize = 0;
}

TXmlValue& TXmlValue::operator=(TXmlValue&& Other) {
  if (this == &Other) return *this;
  if (Other.Kind() != kOwned) {
    Assign(Other.View());
    return *this;
  }
  if (Kind() == kOwned) XmlFree(FPtr);
  FPtr = Other.FPtr;
  FSize = Other.FSize;
  Other.FSize = 0;
  return *this;
}

void TXmlValue::Assign(std::string_view v) {
  // Made apart first: v may lie in the bytes this value lets go of.
  TXmlValue made(v);
  if (Kind() == kOwned) XmlFree(FPtr);
  FSize = made.FSize;
  if (made.Kind() == kHeldInline)
    std::memcpy(FInline, made.FInline, made.Size());
  else
    FPtr = made.FPtr;
  made.FSize = 0;
}

TAttribItem* TAttribList::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : Items(static_cast<size_t>(i));
}

int TAttribList::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FCount; ++i)
    if (XmlSameText(FItems[i].AtrName(), name)) return static_cast<int>(i);
  return -1;
}

TAttribItem* TAttribList::Add(std::string_view name) { return Emplace(name); }

TAttribItem* TAttribList::NewRoom(size_t n) {
  if (n > UINT32_MAX) throw std::bad_alloc();
  return static_cast<TAttribItem*>(XmlAllocate(n * sizeof(TAttribItem)));
}

void TAttribList::MoveTo(TAttribItem* room, size_t n, size_t extra) {
  size_t made = 0;
  try {
    for (; made < FCount; ++made) new (room + made) TAttribItem(std::move(FItems[made]));
  } catch (...) {
    for (size_t i = 0; i < made; ++i) room[i].~TAttribItem();
    for (size_t i = FCount; i < FCount + extra; ++i) room[i].~TAttribItem();
    XmlFree(room);
    throw;
  }
  const size_t count = FCount;
  Release();
  FItems = room;
  FRoom = static_cast<uint32_t>(n);
  FCount = static_cast<uint32_t>(count + extra);
}

void TAttribList::Reserve(size_t n) {
  if (n <= FRoom) return;
  MoveTo(NewRoom(n), n, 0);
}

char* TAttribList::ReserveWithValues(size_t n, size_t Bytes) {
  if (FItems) Release();
  if (n > UINT32_MAX || Bytes > SIZE_MAX / 2) throw std::bad_alloc();
  FItems = static_cast<TAttribItem*>(XmlAllocate(n * sizeof(TAttribItem) + Bytes));
  FRoom = static_cast<uint32_t>(n);
  return reinterpret_cast<char*>(FItems + n);
}

void TAttribList::Delete(size_t index) {
  if (index >= FCount) return;
  for (size_t i = index; i + 1 < FCount; ++i) FItems[i] = std::move(FItems[i + 1]);
  FItems[--FCount].~TAttribItem();
}

void TAttribList::Release() {
  for (size_t i = 0; i < FCount; ++i) FItems[i].~TAttribItem();
  XmlFree(FItems);
  FItems = nullptr;
  FCount = FRoom = 0;
}

void TAttribList::Clear() {
  Release();
  FIDAttrbExist = false;
}

std::string TAttribList::GetAttribPath() const { return FOwnerNode ? FOwnerNode->GetIdPath() : std::string(); }

// ---- TXmlMsgOut ------------------------------------------------------------------

TXmlMsgOut::TXmlMsgOut(TMsgOutEvent m) {
  if (m) FBits = reinterpret_cast<uintptr_t>(new TShared{{1}, std::move(m)});
}

TXmlMsgOut& TXmlMsgOut::operator=(TXmlMsgOut&& Other) noexcept {
  if (this != &Other) {
    if (FBits && !(FBits & kBorrowed)) Release();
    FBits = Other.FBits;
    Other.FBits = 0;
  }
  return *this;
}

TXmlMsgOut TXmlMsgOut::Share() const {
  TXmlMsgOut s;
  if (FBits) {
    Shared()->Refs.fetch_add(1, std::memory_order_relaxed);
    s.FBits = FBits & ~kBorrowed;
  }
  return s;
}

void TXmlMsgOut::Own() {
  if (!(FBits & kBorrowed)) return;
  FBits &= ~kBorrowed;
  Shared()->Refs.fetch_add(1, std::memory_order_relaxed);
}

void TXmlMsgOut::Release() {
  if (Shared()->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete Shared();
}

// ---- TLhXMLNode: construction and tree ----------------------------------------

static_assert(sizeof(TLhXMLNode) == 128, "a node's flags share its attribute list's last word");

TLhXMLNode::TLhXMLNode(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut)
    : FAttributes(this), FOwner(AOwner), FNodeName(ANodeName) {
  if (AMsgOut) FMsgOut = TXmlMsgOut(std::move(AMsgOut));
  FAddAttribMode = AOwner ? AOwner->FAddAttribMode : uint8_t(addUnique);
}

TLhXMLNode::~TLhXMLNode() {
  ExtractSelf();
  ChildsClear();
}

void TLhXMLNode::ExtractSelf() {
  if (FOwner && FAttached) {
    FMsgOut.Own();  // while the owner still holds what this node borrowed
    FOwner->RemoveChild(this);
  }
  FOwner = nullptr;
  FAttached = false;
}

void TLhXMLNode::RemoveChild(TLhXMLNode* node) {
  auto it = std::find(FChilds.rbegin(), FChilds.rend(), node);
  if (it != FChilds.rend()) {
    FChilds.erase(std::next(it).base());
    ++FChildGen;
  }
}

TLhXMLNode* TLhXMLNode::ChildAdd(std::string_view ANodeName, TForceBaseClass ForceBase) {
  return MakeChild(ForceBase == frForceBase ? nullptr : RegNodeList().FindSmartClassDef(ANodeName), ANodeName);
}

TLhXMLNode* TLhXMLNode::ChildAdd(const TXmlClass& NodeClass) {
  return MakeChild(&NodeClass, NodeClass.Ident);
}

const TMsgOutEvent& TLhXMLNode::NoMsgOut() {
  static const TMsgOutEvent none;
  return none;
}

TLhXMLNode* TLhXMLNode::MakeChild(const TXmlClass* Cls, std::string_view LookupName) {
  TLhXMLNode* child =
      Cls ? Cls->Make(this, LookupName, NoMsgOut()) : NewNode<TLhXMLNode>(this, LookupName).release();
  ChildAddObjForce(child);
  child->ReplaceMsgOut(TXmlMsgOut::Borrow(FMsgOut));
  return child;
}

TLhXMLNode::TLhXMLNode(TLhXMLNode* AOwner, const TXmlName& ANodeName, TPlainTag)
    : FAttributes(this), FOwner(AOwner), FNodeName(ANodeName) {}

TLhXMLNode* TLhXMLNode::MakePlainChild(const TXmlName& Name) {
  std::unique_ptr<TLhXMLNode> child(new TLhXMLNode(this, Name, TPlainTag{}));
  FChilds.push_back(child.get());
  child->FAttached = true;
  child->FMsgOut = TXmlMsgOut::Borrow(FMsgOut);  // a new node: nothing below it to count
  child->FAddAttribMode = FAddAttribMode;
  child->FNodeSpace = static_cast<uint16_t>(std::min<int>(FNodeSpace + 2, 0xFFFF));
  child->FChildGen = 1;  // as its clearing would have left it
  return child.release();
}

void TLhXMLNode::ChildAddObjForce(TLhXMLNode* Node) {
  for (TLhXMLNode* p = this; p; p = p->FOwner)
    if (p == Node) throw Exception("XML. A node cannot be added below itself: " + Node->NodeName());
  Node->ExtractSelf();
  FChilds.push_back(Node);
  Node->FOwner = this;
  Node->FAttached = true;
  Node->FAddAttribMode = FAddAttribMode;
  Node->FNodeSpace = static_cast<uint16_t>(std::min<int>(FNodeSpace + 2, 0xFFFF));
}

void TLhXMLNode::ChildAddObj(TLhXMLNode* Node) {
  if (Node->FOwner == this && Node->FAttached) return;
  ChildAddObjForce(Node);
}

TLhXMLNode* TLhXMLNode::AddChildFromStr(std::string_view Text, TForceBaseClass ForceBase) {
  TLhXmlDocument doc(MsgOut());
  doc.LoadFromStr(Text, ForceBase);
  if (!doc.MainNode) return nullptr;
  TLhXMLNode* node = doc.MainNode.release();
  ChildAddObj(node);
  return node;
}

void TLhXMLNode::ChildsClear() {
  std::vector<TLhXMLNode*> childs;
  childs.swap(FChilds);
  ++FChildGen;
  for (TLhXMLNode* c : childs) {
    c->FOwner = nullptr;
    c->FAttached = false;
    delete c;
  }
}

TLhXMLNode* TLhXMLNode::ChildFind(std::string_view Name) const {
  for (TLhXMLNode* c : FChilds)
    if (XmlSameText(c->NodeName(), Name)) return c;
  return nullptr;
}

TLhXMLNode* TLhXMLNode::ChildFindByIdName(std::string_view Name, std::string_view XName) const {
  const std::string id = HXUpperCase(XName);
  for (TLhXMLNode* c : FChilds)
    if (XmlSameText(c->NodeName(), Name) && c->FAttributes.FIDAttrbValue == id) return c;
  return nullptr;
}

TLhXMLNode* TLhXMLNode::GetMainNode() {
  TLhXMLNode* n = this;
  while (n->FOwner) n = n->FOwner;
  return n;
}

TLhXMLNode* TLhXMLNode::GetRoot() {
  if (!FOwner) return this;
  return FOwner->FOwner;
}

// ---- attributes ----------------------------------------------------------------

TAttribItem* TLhXMLNode::AttribSet(std::string_view Name, std::string_view Value) {
  // Copied first: Name or Value may lie in this list, which an added attribute may move.
  std::string name(Name), value(Value);
  TAttribItem* a = FAddAttribMode == addUnique ? FAttributes.Find(name) : nullptr;
  if (!a) a = FAttributes.Add(name);
  a->FSetValue(value);
  CallExecAttrib(name, value);
  return a;
}

std::string TLhXMLNode::GetAttribute(std::string_view Name) const {
  const TAttribItem* a = FAttributes.Find(Name);
  if (!a) throw XLhException(1, "Xml.Unknown attribute: " + FAttributes.GetAttribPath() + "\\" + std::string(Name));
  return std::string(a->Value());
}

std::string TLhXMLNode::AttribValueDef(std::string_view Name, std::string_view Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  return std::string(a ? a->Value() : Default);
}

int32_t TLhXMLNode::AttribValueDef(std::string_view Name, int32_t Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  int32_t v = 0;
  if (a && TextToInt(a->Value(), v)) return v;
  return Default;
}

bool TLhXMLNode::AttribValueDef(std::string_view Name, bool Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  bool v = false;
  if (a && TryStrXToBool(a->Value(), v)) return v;
  return Default;
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, std::string_view Value) {
  if (DoClr) {
    AttribDelete(Name);
  } else {
    AttribSet(Name, Value);
  }
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, bool Value) {
  AttribSetOrClr(Name, DoClr, std::string_view(BoolToXStr(Value)));
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, int32_t Value) {
  AttribSetOrClr(Name, DoClr, std::string_view(std::to_string(Value)));
}

bool TLhXMLNode::AttribDelete(std::string_view Name) {
  int i = FAttributes.IndexOf(Name);
  if (i < 0) return false;
  FAttributes.Delete(static_cast<size_t>(i));
  return true;
}

void TLhXMLNode::CopyAtrFrom(TLhXMLNode& Src) {
  FAttributes.Clear();
  Src.ReadUserField();
  for (size_t i = 0; i < Src.AttribCount(); ++i) {
    const TAttribItem* s = Src.FGetAttribItem(i);
    try {
      FAttributes.Add(s->AtrName())->FSetValue(s->Value());
      CallExecAttrib(s->AtrName(), std::string(s->Value()));
    } catch (const std::exception&) {
      DoMsgOut(PaneLine(TSeverity::Normal,
                        "Attribute parsing error: [" + s->AtrName() + "]=\"" + std::string(s->Value()) + "\""));
    }
  }
}

// ---- identity --------------------------------------------------------------------

void TLhXMLNode::FSetNodeName(std::string_view Name) {
  // An element without a name ("<>") would be written as "</>", which no reader
  // takes back.
  if (Name.empty() || !CheckName(Name)) throw XLhException(7, "XML. Wrong node name:" + QuotedInMessage(Name));
  if (FNodeName.Str() != Name) FNodeName = TXmlName(Name);
}

std::string TLhXMLNode::GetId() const {
  if (FAttributes.FIDAttrbExist && !FAttributes.FIDAttrbValue.empty()) return FAttributes.FIDAttrbValue;
  return NodeName();
}

std::string TLhXMLNode::GetNodePath() const {
  std::string path = NodeName();
  for (const TLhXMLNode* n = FOwner; n; n = n->FOwner) path = n->NodeName() + "\\" + path;
  return path;
}

std::string TLhXMLNode::GetIdPath() const {
  std::string path = GetId();
  for (const TLhXMLNode* n = FOwner; n; n = n->FOwner) path = n->GetId() + "\\" + path;
  return path;
}

void TLhXMLNode::DoMsgOut(const std::string& Msg) {
  if (!FMsgOut) ReplaceMsgOut(GetMainNode()->FMsgOut.Share());
  if (FMsgOut && FMsgOut.Get()) FMsgOut.Get()(Msg);
}

void TLhXMLNode::ReplaceMsgOut(TXmlMsgOut m) {
  for (TLhXMLNode* c : FChilds) c->FMsgOut.Own();
  FMsgOut = std::move(m);
}

// ---- hooks -------------------------------------------------------------------------

void TLhXMLNode::CallExecAttrib(const std::string& Name, const std::string& Value) {
  if (FDoNotCallExecAttrib) return;
  try {
    ExecAttrib(Name, Value);
  } catch (const std::exception&) {
    DoMsgOut(PaneLine(TSeverity::Normal, "ExecAttrib error : " + GetIdPath() + "[" + NodeName() + "]"));
  }
}

void TLhXMLNode::CallReadUserField() {
  FDoNotCallExecAttrib = true;
  try {
    ReadUserField();
  } catch (const std::exception&) {
    FDoNotCallExecAttrib = false;
    DoMsgOut(PaneLine(TSeverity::Normal, "Parameter resolve error : " + GetIdPath() + "[" + NodeName() + "]"));
    throw;
  }
  FDoNotCallExecAttrib = false;
}

void TLhXMLNode::TreeReadUserFld() {
  CallReadUserField();
  for (TLhXMLNode* c : FChilds) c->TreeReadUserFld();
}

// ---- copy, load, save -------------------------------------------------------------

void TLhXMLNode::Clear(bool CreatSelfVar) {
  ClearSelfVar();
  ChildsClear();
  FAttributes.Clear();
  if (CreatSelfVar) InitSelfVar();
}

void TLhXMLNode::CopyNodesNoClr(TLhXMLNode& SrcNode, TForceBaseClass ForceBase, bool UpdateRootNode) {
  if (UpdateRootNode) {
    FSetNodeName(SrcNode.NodeName());
    CopyAtrFrom(SrcNode);
  }
  for (TLhXMLNode* src : SrcNode.FChilds) {
    TLhXMLNode* child = ChildAdd(ForceBase == frForceBase ? TLhXMLNode::ClassTName() : std::string_view(src->NodeName()));
    child->FSetNodeName(src->NodeName());
    child->CopyNodes(*src, ForceBase);
  }
  InitSelfVar();
}

void TLhXMLNode::CopyNodes(TLhXMLNode& SrcNode, TForceBaseClass ForceBase) {
  if (&SrcNode == this) return;
  ChildsClear();
  FAttributes.Clear();
  CopyNodesNoClr(SrcNode, ForceBase, true);
}

void TLhXMLNode::CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase) {
  CopyNodes(Src, Elem, ForceBase, std::stop_token{});
}

void TLhXMLNode::CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase,
                           const std::function<void(TLhXMLNode&)>& Take) {
  TNodeBuilder builder(*this, Elem, ForceBase);
  builder.FTake = &Take;
  XmlGrammar<TNodeBuilder>(Src.FText, builder).Run();
}

void TLhXMLNode::CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase, std::stop_token Stop) {
  TNodeBuilder builder(*this, Elem, ForceBase);
  builder.FStop = std::move(Stop);
  XmlGrammar<TNodeBuilder>(Src.FText, builder).Run();
}

void TLhXMLNode::LoadFromParsed(const TXmlParsedDoc& Doc, const std::string* Key, TForceBaseClass ForceBase) {
  TXmlParsedDoc::TKey source = Key ? Doc.FindKey(*Key) : TXmlParsedDoc::TKey{Doc.MainElem(), {}};
  if (source.Elem != TXmlParsedDoc::npos) {
    CopyNodes(Doc, source.Elem, ForceBase);
    return;
  }
  // No such element: the copy of a new empty one, or of none.
  ChildsClear();
  FAttributes.Clear();
  if (!source.EmptyName.empty()) FSetNodeName(source.EmptyName);
  InitSelfVar();
}

bool TLhXMLNode::LoadFromFile(const std::string& FName, const std::string& KeyName, TForceBaseClass ForceBase) {
  try {
    TXmlParsedDoc doc(MsgOut());
    doc.LoadFromFile(FName);
    const std::string key = KeyName + "\\" + NodeName();
    LoadFromParsed(doc, KeyName.empty() ? nullptr : &key, ForceBase);
    return true;
  } catch (const std::exception& e) {
    DoMsgOut(PaneLine(TSeverity::Error, e.what()));
    return false;
  }
}

bool TLhXMLNode::LoadFromStream(std::istream& Stream) {
  try {
    TXmlParsedDoc doc(MsgOut());
    doc.LoadFromStream(Stream);
    LoadFromParsed(doc, nullptr, frNoForceBase);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLhXMLNode::LoadFromStr(std::string_view Str, std::string_view KeyName) {
  try {
    TXmlParsedDoc doc(MsgOut());
    doc.LoadFromStr(Str);
    std::string key = KeyName.empty() ? NodeName() : std::string(KeyName) + "\\" + NodeName();
    LoadFromParsed(doc, &key, frNoForceBase);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLhXMLNode::LoadFromStr(std::string_view Str) { return LoadFromStr(Str, std::string_view()); }

void TLhXMLNode::WriteNode(TTextStream& Stream, uint32_t Mask, bool Utf) {
  std::string& out = Stream.Data();
  out.append(FNodeSpace, ' ');
  out.push_back('<');
  out.append(XmlNameToBytes(NodeName(), Utf));
  CallReadUserField();
  for (size_t i = 0; i < FAttributes.Count(); ++i) {
    const TAttribItem* a = FAttributes.Items(i);
    if (a->Attribs & Mask) continue;
    out.push_back(' ');
    out.append(XmlNameToBytes(a->AtrName(), Utf));
    out.append("=\"", 2);
    AppendStrToXML(out, a->Value(), Utf);
    out.push_back('"');
  }
  if (FChilds.empty()) {
    out.append("/>\r\n", 4);
    return;
  }
  out.append(">\r\n", 3);
  for (TLhXMLNode* c : FChilds)
    if (!(c->Attribs & Mask)) c->WriteNode(Stream, Mask, Utf);
  out.append(FNodeSpace, ' ');
  out.append("</", 2);
  out.append(XmlNameToBytes(NodeName(), Utf));
  out.append(">\r\n", 3);
}

void TLhXMLNode::SaveToStream(TTextStream& Stream, bool AddStdAtr, uint32_t Mask, bool Utf) {
  if (Attribs & Mask) return;
  if (Utf) Stream.WriteStr(kBom);
  if (AddStdAtr) Stream.WriteStr(Utf ? kStdHeaderUtf : kStdHeaderCp);
  WriteNode(Stream, Mask, Utf);
}

void TLhXMLNode::SaveToStream(std::ostream& Stream, bool AddStdAtr, uint32_t Mask, bool Utf) {
  TTextStream s;
  SaveToStream(s, AddStdAtr, Mask, Utf);
  Stream.write(s.Data().data(), static_cast<std::streamsize>(s.Size()));
}

void TLhXMLNode::SaveToStr(std::string& S, bool AddStdAtr, uint32_t Mask, bool Utf) {
  TTextStream s;
  SaveToStream(s, AddStdAtr, Mask, Utf);
  S = std::move(s.Data());
}

void TLhXMLNode::SaveToFile(const std::string& FName, const std::string& KeyName) {
  if (FName.empty()) throw XLhException(3, "NO File Name");
  TreeReadUserFld();
  if (KeyName.empty()) {
    // The node's own Attribs mask its attributes and subtree; the node itself is
    // always written, or the file would be replaced by an empty one.
    TTextStream s;
    s.WriteStr(kBom);
    s.WriteStr(kStdHeaderUtf);
    WriteNode(s, Attribs, true);
    WriteFileSafely(FName, s.Data(), true);
    return;
  }
  // Only the key's subtree is replaced; the rest of the file stays. A file that
  // exists but cannot be read or parsed is refused rather than rewritten with the
  // new subtree alone.
  TLhXmlDocument doc(MsgOut());
  if (FileExists(FName)) doc.LoadFromFile(FName, frForceBase);
  TLhXMLNode* key = doc.CreateKey(KeyName + "\\" + NodeName(), frForceBase);
  key->Clear(true);
  key->CopyNodes(*this, frForceBase);
  doc.SaveToFile(FName);
}

bool TLhXMLNode::AtribCompareTo(TLhXMLNode* Old) {
  bool same = true;
  const std::string path = GetIdPath();
  for (size_t i = 0; i < AttribCount(); ++i) {
    const TAttribItem* a = FGetAttribItem(i);
    const TAttribItem* o = Old->AttribFind(a->AtrName());
    if (!o) {
      DoMsgOut(PaneLine(TSeverity::Normal, "Old, there is no attribute:" + path + "\\" + a->AtrName()));
      same = false;
    } else if (o->Value() != a->Value()) {
      DoMsgOut(PaneLine(TSeverity::Normal, "Xml.Differences in attribute value:" + path + "\\" + a->AtrName() + ": " +
                                                "[old=" + std::string(o->Value()) + "] " + "[new=" + std::string(a->Value()) + "]"));
      same = false;
    }
  }
  for (size_t i = 0; i < Old->AttribCount(); ++i) {
    const TAttribItem* o = Old->FGetAttribItem(i);
    if (!AttribFind(o->AtrName())) {
      DoMsgOut(PaneLine(TSeverity::Normal, "New, there is no attribute:" + path + "\\" + o->AtrName()));
      same = false;
    }
  }
  return same;
}

namespace {
TLhXMLNode* FindCounterpart(const TLhXMLNode* in, const TLhXMLNode* child) {
  if (child->AttributeNodes().FIDAttrbExist) return in->ChildFindByIdName(child->NodeName(), child->GetIdByName());
  return in->ChildFind(child->NodeName());
}
}  // namespace

bool TLhXMLNode::CompareTo(TLhXMLNode* Old, const TMsgOutEvent& MsgOut) {
  CallReadUserField();
  bool same = AtribCompareTo(Old);
  for (TLhXMLNode* c : FChilds) {
    TLhXMLNode* o = FindCounterpart(Old, c);
    if (!o) {
      DoMsgOut(PaneLine(TSeverity::Normal, "Old, there is no key:" + GetIdPath() + "\\" + c->GetId()));
      same = false;
    } else if (!c->CompareTo(o, MsgOut)) {
      same = false;
    }
  }
  for (TLhXMLNode* o : Old->FChilds) {
    if (!FindCounterpart(this, o)) {
      DoMsgOut(PaneLine(TSeverity::Normal, "New, there is no key:" + Old->GetIdPath() + "\\" + o->GetId()));
      same = false;
    }
  }
  return same;
}

// ---- TLhXmlDocument ----------------------------------------------------------------

TLhXmlDocument::TLhXmlDocument(TMsgOutEvent AMsgOut) : FMsgOut(std::move(AMsgOut)) { SetStandardHeader(); }

TLhXmlDocument::~TLhXmlDocument() = default;

void TLhXmlDocument::SetStandardHeader() {
  XmlAttrib.Clear();
  XmlAttrib.Add("version")->FSetValue("1.0");
  XmlAttrib.Add("encoding")->FSetValue("UTF-8");
  XmlAttrib.Add("standalone")->FSetValue("yes");
}

void TLhXmlDocument::Clear() {
  XmlAttrib.Clear();
  MainNode.reset();
  FCutShort = false;
}

TLhXMLNode* TLhXmlDocument::DoCreateMainNode(std::string_view Name) {
  return RegNodeList().CreateNodeInstance(nullptr, Name, FMsgOut);
}

TLhXMLNode* TLhXmlDocument::CreateMainNode(std::string_view Name, TForceBaseClass ForceBase) {
  if (MainNode) {
    if (MainNode->NodeName() == Name) return MainNode.get();
    throw XLhException(5, "Xml Error. Main node already exists.");
  }
  MainNode.reset(ForceBase == frForceBase ? MakePlain(nullptr, Name, FMsgOut) : DoCreateMainNode(Name));
  return MainNode.get();
}

void TLhXmlDocument::LoadFromTextStream(TTextStream& Stream, TForceBaseClass ForceBase) {
  Clear();
  TNodeBuilder builder(*this, ForceBase);
  XmlGrammar<TNodeBuilder>(Stream, builder).Run();
}

void TLhXmlDocument::LoadFromStream(std::istream& Stream, TForceBaseClass ForceBase) {
  Stream.clear();
  Stream.seekg(0);
  std::string data{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  TTextStream s(std::move(data));
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromFile(const std::string& FName, TForceBaseClass ForceBase) {
  if (!FName.empty()) FileName = FName;
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  if (!FileExists(FileName)) throw XLhException(10, "File \"" + FileName + "\" not exist");
  TTextStream s = ReadXmlText(FileName);
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromStr(std::string_view Str, TForceBaseClass ForceBase) {
  TTextStream s{std::string(Str)};
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromStr(const char* Str, TForceBaseClass ForceBase) {
  if (!Str) return;
  LoadFromStr(std::string_view(Str), ForceBase);
}

void TLhXmlDocument::SaveToStream(TTextStream& Stream, bool Utf, uint32_t Attribs) {
  if (MainNode) MainNode->SaveToStream(Stream, true, Attribs, Utf);
}

void TLhXmlDocument::SaveToStream(std::ostream& Stream, bool Utf, uint32_t Attribs) {
  if (MainNode) MainNode->SaveToStream(Stream, true, Attribs, Utf);
}

void TLhXmlDocument::SaveToStr(std::string& S, bool Utf, uint32_t Attribs) {
  TTextStream s;
  SaveToStream(s, Utf, Attribs);
  S = std::move(s.Data());
}

void TLhXmlDocument::SaveToFile(const std::string& FName) {
  if (!FName.empty()) FileName = FName;
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  if (MainNode) MainNode->SaveToFile(FileName, "");
}

TLhXMLNode* TLhXmlDocument::CreateKey(std::string_view NodePath, TForceBaseClass ForceBase) {
  std::vector<std::string_view> parts = SplitPath(NodePath, '\\');
  if (parts.empty()) return MainNode.get();
  if (!MainNode) CreateMainNode(parts[0], ForceBase);
  if (MainNode->NodeName() != parts[0]) throw XLhException(7, "XML. Wrong main node name.");
  TLhXMLNode* node = MainNode.get();
  for (size_t i = 1; i < parts.size(); ++i) {
    TLhXMLNode* next = node->ChildFind(parts[i]);
    node = next ? next : node->ChildAdd(parts[i], ForceBase);
  }
  return node;
}

TLhXMLNode* TLhXmlDocument::FindNodeEx(std::string_view NodePath, char Separator) const {
  if (!MainNode) return nullptr;
  std::vector<std::string_view> parts = SplitPath(NodePath, Separator);
  if (parts.empty()) return MainNode.get();
  if (!XmlSameText(MainNode->NodeName(), parts[0])) return nullptr;
  TLhXMLNode* node = MainNode.get();
  for (size_t i = 1; i < parts.size() && node; ++i) node = node->ChildFind(parts[i]);
  return node;
}

// ---- registry ------------------------------------------------------------------------

TRegNodeList::TRegNodeList() { FItems.push_back(&XmlClassOf<TLhXMLNode>()); }

const TXmlClass* TRegNodeList::FindClassDef(std::string_view Ident) const {
  for (const TXmlClass* c : FItems)
    if (c->Ident == Ident) return c;
  return nullptr;
}

const TXmlClass* TRegNodeList::FindSmartClassDef(std::string_view Name) const {
  if (const TXmlClass* c = FindClassDef(Name)) return c;
  for (const TXmlClass* c : FItems) {
    if (XmlStartsWithUpper(Name, HXUpperCase(c->Ident))) return c;
  }
  return nullptr;
}

void TRegNodeList::AddType(const TXmlClass& NodeClass) { FItems.push_back(&NodeClass); }

void TRegNodeList::Register(const TXmlClass& NodeClass, TRegisterAction Action) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TXmlClass* c) { return c->Ident == NodeClass.Ident; });
  if (it == FItems.end()) {
    AddType(NodeClass);
    return;
  }
  switch (Action) {
    case raERROR:
      // A class registered twice is a programming error met at start-up.
      std::fprintf(stderr, "Runtime error 13: XML node class \"%.*s\" registered twice\n",
                   static_cast<int>(NodeClass.Ident.size()), NodeClass.Ident.data());
      std::fflush(stderr);
      std::_Exit(13);
    case raOVERRIDE:
      FItems.erase(it);
      AddType(NodeClass);
      return;
    case raEXIT:
      return;
  }
}

TLhXMLNode* TRegNodeList::CreateNodeInstance(TLhXMLNode* AOwner, std::string_view ANodeName,
                                             const TMsgOutEvent& AMsgOut) const {
  const TXmlClass* c = FindSmartClassDef(ANodeName);
  return c ? c->Make(AOwner, ANodeName, AMsgOut) : MakePlain(AOwner, ANodeName, AMsgOut);
}

TRegNodeList& RegNodeList() { return *CurrentRegistry(); }

void XmlRegister(const TXmlClass& NodeClass, TRegisterAction Action) { RegNodeList().Register(NodeClass, Action); }

TScopedRegNodeList::TScopedRegNodeList() : FPrevious(CurrentRegistry()) { CurrentRegistry() = &FList; }

TScopedRegNodeList::~TScopedRegNodeList() { CurrentRegistry() = FPrevious; }

}  // namespace corvanta
