/*
 * Tests how module versions are read from files, gathered in lists, compared with a release and
 * brought up to date by a copy script. The tests build small module files in temporary folders and
 * let the real code read, scan and copy them. The update path has a fixed order: ScanFiles fills a
 * local and a release list, CompareWith leaves its findings in the Flags of the local items, and
 * DownloadChanged then fills the New folder and writes ToCopy.sh. Further tests start a script
 * through RunInCmd and hold a saved list against a golden file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "HxStrUtils.h"
#include "SoftVer.h"
#include "TestFiles.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// A module file with a version block among other bytes, at a fixed time.
void MakeModule(const std::string& Name, const std::string& Version, const std::string& Body = "body",
                int Seconds = 0) {
  // The explicit length 6 keeps the two zero bytes, which a plain C string would drop. The literal
  // is split after \x7f because the E of ELF is a hex digit and would be read as part of the
  // escape.
  WriteAll(Name, std::string("\x7f" "ELF\0\0", 6) + Body + MakeVersionBlock({{"FileVersion", Version}}) + "tail");
  fs::last_write_time(Name, fs::file_time_type(std::chrono::seconds(1700000000 + Seconds)) +
                                (fs::file_time_type::clock::now() - fs::file_time_type::clock::now()));
}

class SoftVerTest : public ::testing::Test {
protected:
  // Runs before each test body, so InitSoftVer has to bear repeated calls within one process.
  void SetUp() override { InitSoftVer(); }
};

}  // namespace

TEST_F(SoftVerTest, VersionBlockAndLabel) {
  TempFolder dir;
  MakeModule(dir / "a.so", "3.7.4.0");
  WriteAll(dir / "plain.so", "no block here");
  EXPECT_EQ(GetFileVersionText(dir / "a.so"), "3.7.4.0");
  EXPECT_EQ(GetFileVersionText(dir / "plain.so"), "");
  EXPECT_TRUE(ReadVersionInfo(dir / "missing.so").empty());
  // The expected labels drop a closing ".0" but leave a single number alone: "3.0" gives "3" while
  // "7" stays "7". An empty version still gets the "ver. " prefix.
  const std::pair<const char*, const char*> labels[] = {
      {"3.7.4.0", "ver. 3.7.4"}, {"3.0", "ver. 3"}, {"7", "ver. 7"}, {"", "ver. "}};
  for (auto [version, label] : labels) EXPECT_EQ(VersionLabel(version), label) << version;
}

namespace {
// A minimal ELF file (64-bit little-endian or 32-bit big-endian) whose version section
// holds Block, with Decoy among the bytes before it.
std::string ElfWithVersionSection(bool Wide, const std::string& Decoy, const std::string& Block) {
  // The two forms differ in field width and in byte order at once, so a reader that mixes up
  // either one fails in one of the two runs.
  const bool big = !Wide;
  auto put = [big](std::string& b, size_t at, uint64_t v, size_t width) {
    // Writes the low byte of v first and picks its place by byte order. With at 48, v 3 and width
    // 2, the big-endian form puts 3 at offset 49 and 0 at 48, the little-endian form the reverse.
    // The bytes must already exist, since nothing here grows the string.
    for (size_t i = 0; i < width; ++i) b[big ? at + width - 1 - i : at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Sizes of the ELF file header and of one section header, as the format lays them down for 64
  // and 32 bits.
  const size_t ehsize = Wide ? 64 : 52, shentsize = Wide ? 64 : 40;
  // Section names are given as offsets into this table: the first name starts at 1 and, being 17
  // characters plus a zero, puts the second at 19. The length 29 counts the leading and closing
  // zeros, so it must change along with the names.
  const std::string names = std::string("\0.corvanta_version\0.shstrtab\0", 29);
  std::string file(ehsize, '\0');
  file.replace(0, 4, "\x7f" "ELF");
  file[4] = Wide ? 2 : 1;
  file[5] = big ? 2 : 1;
  file[6] = 1;
  // The decoy goes in before the real block, so a plain search from the start of the file would
  // meet the decoy first.
  file += "code" + Decoy + "more code";
  const size_t blockAt = file.size();
  file += Block;
  const size_t namesAt = file.size();
  file += names;
  const size_t shoff = file.size();
  // Room for three section headers. Number 0 stays all zero, as ELF reserves the first entry; 1 is
  // the version section and 2 the name table.
  file += std::string(3 * shentsize, '\0');
  // Fills in name, offset and size alone. Offset and size lie at 24 and 32 in the 64-bit header,
  // at 16 and 20 in the 32-bit one.
  auto section = [&](size_t i, uint64_t name, uint64_t offset, uint64_t size) {
    const size_t at = shoff + i * shentsize;
    put(file, at, name, 4);
    put(file, at + (Wide ? 24 : 16), offset, Wide ? 8 : 4);
    put(file, at + (Wide ? 32 : 20), size, Wide ? 8 : 4);
  };
  section(1, 1, blockAt, Block.size());
  section(2, 19, namesAt, names.size());
  // The file header is completed last, once the place of the section table is known: its offset,
  // the size of an entry, the count 3, and 2 as the index of the name table.
  put(file, Wide ? 40 : 32, shoff, Wide ? 8 : 4);
  put(file, Wide ? 58 : 46, shentsize, 2);
  put(file, Wide ? 60 : 48, 3, 2);
  put(file, Wide ? 62 : 50, 2, 2);
  return file;
}
}  // namespace

// The program file is large: its version comes from its version section alone, not
// from whatever block-like bytes lie elsewhere in it.
TEST_F(SoftVerTest, TheVersionComesFromTheVersionSection) {
  TempFolder dir;
  const std::string decoy = MakeVersionBlock({{"FileVersion", "9.9.9.9"}});
  const std::string block = MakeVersionBlock({{"FileVersion", "3.1.2.0"}, {"ProductName", "Corvanta"}});
  for (bool wide : {true, false}) {
    WriteAll(dir / "module.so", ElfWithVersionSection(wide, decoy, block));
    std::map<std::string, std::string> info = ReadVersionInfo(dir / "module.so");
    EXPECT_EQ(info["FileVersion"], "3.1.2.0") << wide;
    EXPECT_EQ(info["ProductName"], "Corvanta") << wide;
  }
  // Section headers that point past the end: the bytes are searched instead.
  std::string broken = ElfWithVersionSection(true, decoy, block);
  // Byte 47 is the top byte of the little-endian table offset stored at 40 to 47, so the offset
  // now lies far beyond the file. The search that follows meets the decoy before the real block,
  // hence 9.9.9.9.
  broken[47] = '\x7f';
  WriteAll(dir / "broken.so", broken);
  EXPECT_EQ(GetFileVersionText(dir / "broken.so"), "9.9.9.9");
  // A block cut off by the end of the file keeps what was read.
  WriteAll(dir / "cut.so", std::string("\x7f" "ELF", 4) + decoy.substr(0, decoy.size() - 2));
  EXPECT_EQ(GetFileVersionText(dir / "cut.so"), "");
}

TEST_F(SoftVerTest, ScansByMasksAndSavesAndLoadsTheList) {
  TempFolder dir;
  MakeModule(dir / "CorvantaV3", "3.0.0.1");
  MakeModule(dir / "OrxTcp.cmm", "1.2.0.0", "xx");
  WriteAll(dir / "notes.txt", "x");
  auto listNode = NewNode<TSoftVerList>(); auto& list = *listNode;
  // Masks are parted by semicolons, and the space after the first one must not count.
  // MissingDrv.so matches no file and yields no item, and notes.txt fits no mask, which leaves
  // two.
  list.ScanFiles(dir.Path, "CorvantaV3; *.cmm;MissingDrv.so");
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Item(0)->XName(), "CorvantaV3");
  EXPECT_EQ(list.Item(0)->FileVer, "3.0.0.1");
  EXPECT_EQ(list.Item(1)->XName(), "OrxTcp.cmm");
  EXPECT_EQ(list.Item(1)->FileSize, static_cast<int64_t>(fs::file_size(dir / "OrxTcp.cmm")));

  list.Save(dir / "CorvantaV3.ver");
  auto loadedNode = NewNode<TSoftVerList>(); auto& loaded = *loadedNode;
  std::string error;
  ASSERT_TRUE(loaded.Load(dir / "CorvantaV3.ver", error)) << error;
  ASSERT_EQ(loaded.Count(), 2u);
  EXPECT_TRUE(list.CompareWith(loaded));
  EXPECT_EQ(list.Item(0)->Flags, svCompared);
  // The comparison is exact, so the time must come through saving and loading without any rounding
  // loss.
  EXPECT_EQ(loaded.Item(1)->FileTime, list.Item(1)->FileTime);
  EXPECT_FALSE(loaded.Load(dir / "none.ver", error));
}

TEST_F(SoftVerTest, ComparesModuleByModule) {
  auto item = [](TSoftVerList& l, const char* name, double time, int64_t size, const char* ver) {
    TSoftVer* v = l.ChildAdd<TSoftVer>();
    v->FSetXName(name);
    v->FileTime = time;
    v->FileSize = size;
    v->FileVer = ver;
  };
  auto localNode = NewNode<TSoftVerList>(); auto& local = *localNode; auto releaseNode = NewNode<TSoftVerList>(); auto& release = *releaseNode;
  item(local, "same", 1, 10, "1.0");
  item(local, "timeOnly", 1, 10, "1.0");
  item(local, "all", 1, 10, "1.0");
  item(local, "localOnly", 1, 10, "1.0");
  item(release, "same", 1, 10, "1.0");
  // Half a unit of time is enough to set svTime, while equal size and version leave their bits
  // clear.
  item(release, "timeOnly", 1.5, 10, "1.0");
  item(release, "all", 2, 11, "1.1");
  item(release, "releaseOnly", 1, 10, "1.0");
  EXPECT_FALSE(local.CompareWith(release));
  EXPECT_EQ(local.Find("same")->Flags, svCompared);
  EXPECT_EQ(local.Find("timeOnly")->Flags, svCompared | svTime);
  EXPECT_EQ(local.Find("all")->Flags, svCompared | svTime | svSize | svVersion);
  // Without a counterpart in the release not even svCompared is set, which tells "not found" apart
  // from "found and equal".
  EXPECT_EQ(local.Find("localOnly")->Flags, 0);
  // A module the release does not hold does not make the lists differ.
  auto local2Node = NewNode<TSoftVerList>(); auto& local2 = *local2Node; auto release2Node = NewNode<TSoftVerList>(); auto& release2 = *release2Node;
  item(local2, "same", 1, 10, "1.0");
  item(local2, "localOnly", 1, 10, "1.0");
  item(release2, "same", 1, 10, "1.0");
  item(release2, "releaseOnly", 1, 10, "1.0");
  EXPECT_TRUE(local2.CompareWith(release2));
}

TEST_F(SoftVerTest, UpdateCopiesChangedModulesIntoNewWithAScript) {
  TempFolder prog, image;
  MakeModule(prog / "CorvantaV3", "3.0.0.1", "old", 0);
  MakeModule(prog / "MrlnDev.so", "1.0.0.0", "same", 0);
  // The quote in the name is there to test the quoting in the generated shell script.
  MakeModule(prog / "O'Tcp.cmm", "1.0.0.0", "old", 0);
  MakeModule(image / "CorvantaV3", "3.0.0.2", "newer", 50);
  MakeModule(image / "MrlnDev.so", "1.0.0.0", "same", 0);
  MakeModule(image / "O'Tcp.cmm", "1.0.0.0", "old", 60);  // time alone differs
  auto localNode = NewNode<TSoftVerList>(); auto& local = *localNode; auto releaseNode = NewNode<TSoftVerList>(); auto& release = *releaseNode;
  local.ScanFiles(prog.Path, "CorvantaV3;*.so;*.cmm");
  release.ScanFiles(image.Path, "CorvantaV3;*.so;*.cmm");
  // This call must come before DownloadChanged, which is handed no release list; the result of the
  // comparison is in the Flags of local.
  EXPECT_FALSE(local.CompareWith(release));
  std::vector<std::string> errors, progress;
  int copied = DownloadChanged(local, image.Path, prog.Path, {"NASTAPI PODMIANA", "Błąd"},
                               [&](const std::string& e) { errors.push_back(e); },
                               [&](int n, int m, const std::string& name) {
                                 progress.push_back(std::to_string(n) + "/" + std::to_string(m) + " " + name);
                               });
  EXPECT_EQ(copied, 2);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(progress, (std::vector<std::string>{"1/2 CorvantaV3", "2/2 O'Tcp.cmm"}));
  EXPECT_EQ(ReadAll(prog / "New/CorvantaV3"), ReadAll(image / "CorvantaV3"));
  EXPECT_EQ(fs::last_write_time(prog / "New/O'Tcp.cmm"), fs::last_write_time(image / "O'Tcp.cmm"));
  EXPECT_FALSE(fs::exists(prog / "New/MrlnDev.so"));
  std::string script = ReadAll(prog / "New/ToCopy.sh");
  std::vector<std::string> lines;
  std::stringstream s(script);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  // One echo, one wait loop, one copy line for each of the two changed modules, and the closing
  // read.
  ASSERT_EQ(lines.size(), 5u) << script;
  EXPECT_EQ(lines[0], "echo 'NASTAPI PODMIANA'");
  EXPECT_EQ(lines[1].rfind("while kill -0 ", 0), 0u);
  // The copy goes to a hidden name beside the target and is then renamed, so the target is
  // replaced in one step. Because of && a failed copy leaves the old module in place.
  EXPECT_EQ(lines[2], "cp -p 'CorvantaV3' '../.CorvantaV3.new' && mv -f '../.CorvantaV3.new' '../CorvantaV3'");
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote is added, and the string is opened again.
  EXPECT_NE(lines[3].find("'O'\\''Tcp.cmm'"), std::string::npos);
  EXPECT_EQ(lines[4], "read -r _ || true");

  // The script, run once the program is gone, puts the new files in place.
  std::string run = script;
  // kill -0 sends no signal and just tests whether a process exists. The whole loop line becomes
  // "true" so that this run waits for no process to end.
  run.replace(run.find("while"), run.find('\n', run.find("while")) - run.find("while"), "true");
  WriteAll(prog / "New/run.sh", run);
  // The script uses relative paths, so it has to run from inside New. With no input its last read
  // meets end of file, and "|| true" still gives exit status 0.
  ASSERT_EQ(std::system(("cd '" + prog.Path + "/New' && sh run.sh </dev/null >/dev/null").c_str()), 0);
  EXPECT_EQ(ReadAll(prog / "O'Tcp.cmm"), ReadAll(image / "O'Tcp.cmm"));
  EXPECT_EQ(GetFileVersionText(prog / "CorvantaV3"), "3.0.0.2");

  // A module the image lacks is reported and left out.
  fs::remove(image / "CorvantaV3");
  // The flags of local still mark two modules. O'Tcp.cmm is copied again and counted, and the
  // other is reported as the given error word, a colon and the name.
  EXPECT_EQ(DownloadChanged(local, image.Path, prog.Path, {"x", "Błąd"}, [&](const std::string& e) { errors.push_back(e); }), 1);
  EXPECT_EQ(errors, std::vector<std::string>{"Błąd:CorvantaV3"});
}

TEST_F(SoftVerTest, RunInCmdFindsShInPath) {
  TempFolder dir;
  WriteAll(dir / "job.sh", "echo done > marker\n");
  const char* old = std::getenv("PATH");
  // The text is copied before setenv, which may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", dir.Path.c_str(), 1);
  // The folder is the whole search path here and holds no sh, so the start fails with a nonzero
  // result.
  EXPECT_EQ(RunInCmd("job.sh", dir.Path), 2);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(RunInCmd("job.sh", dir.Path), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The job may still be running when RunInCmd returns, so the marker is polled for up to ten
  // seconds. Comparing the full text keeps a file that is created but still empty from ending the
  // wait.
  while (ReadAll(dir / "marker") != "done\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(ReadAll(dir / "marker"), "done\n");
}

TEST_F(SoftVerTest, SavedListMatchesTheGoldenFile) {
  TempFolder dir;
  auto listNode = NewNode<TSoftVerList>();
  // One time has milliseconds and a set version, the other is a bare midnight with an empty
  // version, so the golden file covers both forms.
  const std::tuple<const char*, const char*, int64_t, const char*> items[] = {
      {"CorvantaV3", "2026.03.14 09:26:53.589", 1234567, "3.7.4.0"}, {"OrxTcp.cmm", "2025.12.01 00:00:00.000", 4096, ""}};
  for (auto [name, time, size, ver] : items) {
    TSoftVer* v = listNode->ChildAdd<TSoftVer>();
    v->FSetXName(name);
    ASSERT_TRUE(HxStrToDateTime(v->FileTime, time));
    v->FileSize = size;
    v->FileVer = ver;
  }
  listNode->Save(dir / "out.ver");
  const std::string golden = std::string(CORVANTA_TEST_DATA) + "/SoftVer.ver";
  EXPECT_EQ(ReadAll(dir / "out.ver"), ReadAll(golden));
  auto loaded = NewNode<TSoftVerList>();
  std::string error;
  // Loads the golden file rather than the fresh output, so reading is checked against the stored
  // format too.
  ASSERT_TRUE(loaded->Load(golden, error)) << error;
  EXPECT_TRUE(listNode->CompareWith(*loaded));
  EXPECT_EQ(loaded->Item(0)->FileVer, "3.7.4.0");
}
