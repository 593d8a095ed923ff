// The math plug-in host: the scan of a folder of test plug-ins and MathLibHx, the
// list splitting, and function runs that add channels to recordings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "LargeBlocks.h"
#include "MathEngine.h"
#include "TempFolder.h"
#include "plugins/TestMathProbe.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using viewtest::MakeRecording;

const std::string kPlugins = CORVANTA_VIEWERS_PLUGINS;
const std::string kMathLibHx = CORVANTA_BIN_DIR "/MathLibHx.so";


// A folder of plug-ins for one engine.
class PluginFolder {
public:
  // Plug-ins are in place before any engine sees the folder. Files added later through Add or
  // Write count only if the engine has not scanned yet.
  explicit PluginFolder(std::initializer_list<std::string> plugins) {
    for (const std::string& p : plugins) Add(p);
  }
  void Add(const std::string& plugin) {
    // MathLibHx comes from the program's own output folder, the test plug-ins from theirs. The
    // copy keeps the plug-in's name as its file name, which the engine then reports as the library
    // name. Adding the same plug-in twice throws, because copy_file does not overwrite by default.
    const std::string from = plugin == "MathLibHx" ? kMathLibHx : kPlugins + "/" + plugin + ".so";
    fs::copy_file(from, Dir / (plugin + ".so"));
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Dir / name) << text; }
  TempFolder Dir;
};

// Asks the library the engine itself has loaded for its probe, so the reference shows what the
// plug-in saw in the engine's calls. A library without the export ends in the same exception as a
// missing one. Use the reference only while the engine lives.
TestMathProbe& Probe(TMathEngine& e, const std::string& libName) {
  for (const auto& lib : e.Libs())
    if (lib->Name == libName) {
      auto get = lib->Handle.Function<TestMathProbe* (*)()>("GetTestMathProbe");
      if (get) return *get();
    }
  throw std::runtime_error("no probe in " + libName);
}

// The address space the process takes now, in bytes.
size_t VmSize() {
  std::ifstream status("/proc/self/status");
  // The kernel writes the figure in kB after a seven-character label: "VmSize:   20480 kB" leaves
  // "   20480 kB", stoull skips the blanks and stops at the unit, and 20480 * 1024 gives 20971520.
  // Without such a line the result is 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return size_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// Matches name and library together, since SAME exists in both TestMathA and TestMathB. It throws
// instead of returning null, so callers dereference the result at once.
const TMathFunc* Find(TMathEngine& e, const std::string& name, const std::string& lib = "TestMathA") {
  for (int i = 0; i < e.FuncCount(); ++i)
    if (e.GetFunc(i)->Name == name && e.GetFunc(i)->LibName == lib) return e.GetFunc(i);
  throw std::runtime_error("no function " + name);
}

// ---------------------------------------------------------------- splitting

TEST(SplitFuncList, Cases) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // Blank text has no items, but one separator is enough to make empty items count: ";;" gives
  // three. Quotes protect semicolons and blanks, and a doubled quote inside them stands for one.
  // An unclosed quote runs to the end of the text. CR LF together separates once, so "a\r\nb"
  // gives two items, not three.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"X", {"X"}},
      {"X1;X2", {"X1", "X2"}},
      {" X1 ; X2 ", {"X1", "X2"}},
      {"\"NEG\" ;\"MNOZ\" ", {"NEG", "MNOZ"}},
      {"\"a;b\";c", {"a;b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"two words\" ;x", {"two words", "x"}},
      {"a;;b", {"a", "", "b"}},
      {";;", {"", "", ""}},
      {"a;", {"a", ""}},
      {"a; ", {"a", ""}},
      {"\"unclosed", {"unclosed"}},
      {"\"unclosed \"\"", {"unclosed \""}},
      {"a\r\nb", {"a", "b"}},
      {"4;SQUARE", {"4", "SQUARE"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFuncList(c.text), c.items) << "text: " << c.text;
}

// ---------------------------------------------------------------- scan

TEST(MathEngineScan, AcceptsPluginsAndSkipsTheRestSilently) {
  PluginFolder f{"TestMathA", "TestMathB", "TestMathWrongId", "TestMathNoId"};
  f.Write("junk.so", "this is no library");
  f.Write("readme.txt", "not even named like one");
  // A folder whose name ends like a library's must be passed over as well.
  fs::create_directory(f.Dir.Path + "/dir.so");
  TMathEngine e(f.Dir.Path);
  // Has to stand before the first query: nothing else starts the scan here, and FuncCount below
  // already returns its result.
  EXPECT_FALSE(e.Loaded());
  ASSERT_EQ(e.FuncCount(), 8);
  ASSERT_EQ(e.Libs().size(), 2u);
  EXPECT_EQ(e.Libs()[0]->Name, "TestMathA");
  EXPECT_EQ(e.Libs()[1]->Name, "TestMathB");  // other bytes 4 to 7: accepted
  EXPECT_EQ(e.Libs()[0]->Path, f.Dir.Path + "/TestMathA.so");
  // Seven functions of TestMathA, then the single one of TestMathB. SAME appears twice, because a
  // name need not be unique across libraries.
  const std::vector<std::string> names = {"GEN", "LINE", "COPY", "TWO", "SAME", "FAIL", "A;B \"q\"", "SAME"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.GetFunc(i)->Name, names[i]) << i;
  EXPECT_EQ(e.GetFunc(7)->LibName, "TestMathB");
  // Index counts within the function's own library: number 7 of the whole list is number 0 of
  // TestMathB. In the first library both numbers agree, as with 3 below.
  EXPECT_EQ(e.GetFunc(7)->Index, 0);
  EXPECT_EQ(e.GetFunc(3)->Index, 3);
}

TEST(MathEngineScan, ReadsDescriptionsAndProperties) {
  PluginFolder f{"TestMathA"};
  TMathEngine e(f.Dir.Path);
  // rfind with start position 0 can match only at the beginning, so this compares the prefix and
  // leaves the rest of the description open.
  EXPECT_EQ(e.GetLibDescription("TestMathA").rfind("Test plug-in\r", 0), 0u);
  EXPECT_EQ(e.GetLibDescription("testmatha"), "");  // exact name only
  const TMathFunc* two = Find(e, "TWO");
  EXPECT_TRUE(two->PropsOk);
  EXPECT_EQ(two->Inputs, (std::vector<std::string>{"X1", "X2"}));
  EXPECT_EQ(two->Params, (std::vector<std::string>{"K"}));
  EXPECT_EQ(two->Defaults, (std::vector<std::string>{"1"}));
  EXPECT_EQ(two->ShortDescr, "Sum");
  EXPECT_EQ(Find(e, "GEN")->LongDescr, "Generator\r\nof a ramp");
  EXPECT_TRUE(Find(e, "GEN")->Inputs.empty());
  EXPECT_TRUE(Find(e, "A;B \"q\"")->PropsOk);
}

TEST(MathEngineScan, RunsOnceEvenWhenThePluginsChangeLater) {
  PluginFolder f{"TestMathA"};
  TMathEngine e(f.Dir.Path);
  // This first query makes the scan. It must come before Add, or TestMathB would be found too.
  ASSERT_EQ(e.FuncCount(), 7);
  f.Add("TestMathB");
  EXPECT_EQ(e.FuncCount(), 7);
  EXPECT_EQ(e.GetLibDescription("TestMathB"), "");
  EXPECT_EQ(e.Libs().size(), 1u);
}

TEST(MathEngineScan, EmptyOrMissingFolderGivesNoFunctions) {
  TempFolder empty;
  EXPECT_EQ(TMathEngine(empty.Path).FuncCount(), 0);
  EXPECT_EQ(TMathEngine(empty.Path + "/none").FuncCount(), 0);
}

TEST(MathEngineScan, MissingGetFunctPropLeavesTextsEmpty) {
  PluginFolder f{"TestMathNoProp"};
  TMathEngine e(f.Dir.Path);
  ASSERT_EQ(e.FuncCount(), 1);
  const TMathFunc* fn = e.GetFunc(0);
  EXPECT_EQ(fn->Name, "NOPROP");
  // A plug-in without the description export still offers its function; PropsOk tells that the
  // empty texts were never supplied.
  EXPECT_FALSE(fn->PropsOk);
  EXPECT_TRUE(fn->ShortDescr.empty() && fn->LongDescr.empty() && fn->Inputs.empty() && fn->Params.empty());
}

TEST(MathEngineScan, TheProgramFolderHoldsMathLibHxAlone) {
  TMathEngine e(CORVANTA_BIN_DIR);
  ASSERT_EQ(e.FuncCount(), 24);
  for (const auto& lib : e.Libs()) EXPECT_EQ(lib->Name, "MathLibHx");
  EXPECT_EQ(e.GetFunc(0)->Name, "NEG");
  EXPECT_EQ(e.GetFunc(22)->Name, "OPÓŹNIENIE");  // code page 1250 in the plug-in, UTF-8 here
  EXPECT_EQ(e.GetFunc(9)->Params, (std::vector<std::string>{"IL_OKR", "FUN_OKNA"}));
  EXPECT_EQ(e.GetFunc(9)->Defaults, (std::vector<std::string>{"4", "SQUARE"}));
}

// ---------------------------------------------------------------- language

// The plug-ins hear the chosen language when loaded and on each change, and their
// descriptions are read anew; one without the export keeps its texts.
TEST(MathEngineLanguage, PluginsWordTheirDescriptionsInTheChosenLanguage) {
  PluginFolder f{"TestMathA", "TestMathNoErr", "MathLibHx"};
  fs::create_directories(f.Dir / "LANG");
  // Only the English text file is put beside the library. The cases below therefore expect
  // MathLibHx's Polish wording for "Deutsch", while TestMathA answers with German texts of its
  // own.
  fs::copy_file(CORVANTA_BIN_DIR "/LANG/MathLibHx_EN.lng", f.Dir / "LANG/MathLibHx_EN.lng");
  TMathEngine e(f.Dir.Path);
  // Set before any library is loaded: the engine has to remember the language and pass it on when
  // the scan loads the plug-ins. That is the one call counted below.
  e.SetLanguage("English");
  ASSERT_EQ(e.FuncCount(), 7 + 1 + 24);
  // The reference is kept across all the language changes, so it also relies on the library
  // staying loaded while its descriptions are read again.
  TestMathProbe& probe = Probe(e, "TestMathA");
  EXPECT_STREQ(probe.Language, "English");
  EXPECT_EQ(probe.LanguageCalls, 1);
  struct Case {
    const char *Language, *Neg, *RmsLine, *Library, *Gen, *GenLong, *TestLibrary;
  } cases[] = {
      {"English", "Signal inversion", "SQUARE or 0 - rectangular window", "MathLibHx\rLibrary of basic", "Ramp",
       "Generator\r\nof a ramp", "Test plug-in\r"},
      {"Deutsch", "Odwrócenie sygnału", "SQUARE lub 0 - okno prostokątne", "MathLibHx\rBiblioteka podstawowych",
       "Rampe", "Generator\r\neiner Rampe", "Test-Modul\r"},
      {"Polski", "Odwrócenie sygnału", "SQUARE lub 0 - okno prostokątne", "MathLibHx\rBiblioteka podstawowych",
       "Ramp", "Generator\r\nof a ramp", "Test plug-in\r"},
      {"English", "Signal inversion", "SQUARE or 0 - rectangular window", "MathLibHx\rLibrary of basic", "Ramp",
       "Generator\r\nof a ramp", "Test plug-in\r"},
  };
  // The first case repeats the language already set; the last returns to English from Polish, so
  // texts must follow a change in both directions. Functions are looked up again in each round,
  // after their descriptions were renewed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    e.SetLanguage(c.Language);
    EXPECT_EQ(e.Language(), c.Language);
    EXPECT_STREQ(probe.Language, c.Language);
    EXPECT_EQ(Find(e, "NEG", "MathLibHx")->ShortDescr, c.Neg);
    EXPECT_NE(Find(e, "RMS", "MathLibHx")->LongDescr.find(c.RmsLine), std::string::npos);
    EXPECT_EQ(e.GetLibDescription("MathLibHx").rfind(c.Library, 0), 0u) << e.GetLibDescription("MathLibHx");
    EXPECT_EQ(Find(e, "GEN")->ShortDescr, c.Gen);
    EXPECT_EQ(Find(e, "GEN")->LongDescr, c.GenLong);
    EXPECT_EQ(e.GetLibDescription("TestMathA").rfind(c.TestLibrary, 0), 0u);
    EXPECT_EQ(Find(e, "FAIL2", "TestMathNoErr")->ShortDescr, "Fail");
    // Parameter names are the same in every language; only descriptions are translated.
    EXPECT_EQ(Find(e, "RMS", "MathLibHx")->Params, (std::vector<std::string>{"IL_OKR", "FUN_OKNA"}));
  }
  // The same language again is no change.
  const int calls = probe.LanguageCalls;
  // The loop ended on English, so this call asks for the current language and must not reach the
  // plug-in.
  e.SetLanguage("English");
  EXPECT_EQ(probe.LanguageCalls, calls);
}

// MathLibHx words the failures it reports in the language the engine passes on; the
// part the user typed stays as typed.
TEST(MathEngineLanguage, MathLibHxFailuresAreWordedInTheChosenLanguage) {
  PluginFolder f{"MathLibHx"};
  fs::create_directories(f.Dir / "LANG");
  fs::copy_file(CORVANTA_BIN_DIR "/LANG/MathLibHx_EN.lng", f.Dir / "LANG/MathLibHx_EN.lng");
  TMathEngine e(f.Dir.Path);
  auto c = MakeRecording({{"U1"}});
  const TMathFunc& rms = *Find(e, "RMS", "MathLibHx");
  // Runs RMS with the given parameters and returns the error text. ADD_FAILURE is used because
  // FAIL returns without a value, which a lambda returning a string cannot do. A run without an
  // error gives an empty string, so the caller's comparison fails as well.
  auto failure = [&](std::vector<std::string> params) {
    try {
      e.RunFunction(*c, rms, {{c->AnList().GetItem(0)}, std::move(params), "", "", "", false, false});
      ADD_FAILURE() << "no error";
    } catch (const EMathError& ex) {
      return std::string(ex.what());
    }
    return std::string();
  };
  const struct {
    const char *Language, *Window, *Periods;
  } cases[] = {
      {"Polski", "Nieznany typ funkcji okna Hańn", "źle podana wartość parametru IL_OKR"},
      {"English", "Unknown window function type Hańn", "Wrong value of the IL_OKR parameter"},
      {"Polski", "Nieznany typ funkcji okna Hańn", "źle podana wartość parametru IL_OKR"},
  };
  for (const auto& lang : cases) {
    SCOPED_TRACE(lang.Language);
    e.SetLanguage(lang.Language);
    // Each call spoils one parameter only: "4" is a valid number of periods beside an unknown
    // window, then "0" is refused beside the valid SQUARE.
    EXPECT_EQ(failure({"4", "Hańn"}), lang.Window);
    EXPECT_EQ(failure({"0", "SQUARE"}), lang.Periods);
  }
  EXPECT_EQ(c->AnList().Count(), 1);
}

// ---------------------------------------------------------------- runs

class MathRun : public testing::Test {
protected:
  // The order of these members matters: the engine is built from the folder's path, so the folder
  // must come first, and it is then destroyed after the engine.
  PluginFolder f{"TestMathA", "TestMathB", "MathLibHx"};
  TMathEngine e{f.Dir.Path};
  std::unique_ptr<TComtradeEx> c = MakeRecording({{"U1"}, {"U2"}});
  TAnalogDescr* U1() const { return c->AnList().GetItem(0); }

  // Runs a function that must add exactly one channel, at the end of the analog list, and returns
  // it. Because channels are appended, U1() keeps finding its channel at position 0. If none was
  // added, at(0) throws and the test stops there instead of using a bad pointer. The recording,
  // not the caller, holds the channel.
  TAnalogDescr* Run(const TMathFunc& fn, TMathRunArgs args) {
    std::vector<TAnalogDescr*> added;
    EXPECT_TRUE(e.RunFunction(*c, fn, args, &added));
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(c->AnList().GetItem(c->AnList().Count() - 1), added.at(0));
    return added.at(0);
  }
};

TEST_F(MathRun, MathLibHxOutputBecomesTheNewChannel) {
  const TMathFunc& neg = *Find(e, "NEG", "MathLibHx");
  TAnalogDescr* out = Run(neg, {{U1()}, {}, "", "", "", false, true});
  ASSERT_EQ(out->BufferSize(), 4000);
  for (int32_t k : {0, 7, 1234, 3999}) EXPECT_NEAR(out->GetValue(k), -U1()->GetValue(k), 1e-12) << k;
  EXPECT_EQ(out->MemMode(), mmDOUBLE);
  EXPECT_FALSE(out->Name().empty());
  EXPECT_EQ(out->Units(), "V");
  EXPECT_EQ(out->PS, svPrimary);
  EXPECT_EQ(out->RangMin, -32768);
  EXPECT_EQ(out->RangMax, 32767);
}

TEST_F(MathRun, MathLibHxFunctionWithACodePageName) {
  const TMathFunc& delay = *Find(e, "OPÓŹNIENIE", "MathLibHx");
  ASSERT_EQ(delay.Params, (std::vector<std::string>{"Dt[ms]"}));
  // A delay of 0 ms must return the input unchanged, which shows that the function was found and
  // run under its converted name.
  TAnalogDescr* out = Run(delay, {{U1()}, {"0"}, "", "", "", false, false});
  for (int32_t k : {0, 100, 3999}) EXPECT_NEAR(out->GetValue(k), U1()->GetValue(k), 1e-12);
}

TEST_F(MathRun, NamesAreMadeUniqueFromThreeOnWhateverTheCase) {
  const TMathFunc& mnoz = *Find(e, "MNOZ", "MathLibHx");
  // The runs build on each other, so their order counts. "u1" equals the existing "U1" without
  // regard to case and becomes u1(3); the next run finds that taken and gets (4); COPY's "U1" then
  // gets (5). The true before last puts the given name, description and unit on the channel.
  EXPECT_EQ(Run(mnoz, {{U1()}, {"2"}, "u1", "d", "kV", true, false})->Name(), "u1(3)");
  TAnalogDescr* second = Run(mnoz, {{U1()}, {"2"}, "u1", "d", "kV", true, false});
  EXPECT_EQ(second->Name(), "u1(4)");
  EXPECT_EQ(second->Units(), "kV");
  EXPECT_EQ(second->Opis(), "d");
  // The plug-in's own name goes the same way: COPY names its output after the input.
  EXPECT_EQ(Run(*Find(e, "COPY"), {{U1()}, {}, "", "", "", false, false})->Name(), "U1(5)");
  // A digital channel's name counts too.
  viewtest::AddDigital(*c, "DIG", false);
  EXPECT_EQ(Run(*Find(e, "COPY"), {{U1()}, {}, "dig", "", "", true, false})->Name(), "dig(3)");
}

// A new channel whose samples cannot all be stored (the memory runs out while its buffer
// grows to the samples the time base declares, more than the recording holds) stays in
// the recording, and the one message says why as the user is to read it: in the user's
// words, naming the channel, not the allocator's "std::bad_alloc".
// The run is limited in address space, in this test program started afresh: the free
// memory earlier tests left in its heap would serve the blocks past any limit.
TEST_F(MathRun, AChannelWhoseSamplesCannotBeStoredSaysWhyInOneCleanMessage) {
  if (!kCLibraryHeap) GTEST_SKIP() << "a sanitizer's allocator keeps to no address-space limit";
  // The variable does two jobs: its presence tells the restarted program that it is the limited
  // one, and its value is the pipe end to answer on.
  constexpr const char* kAnswerFd = "CORVANTA_MATH_ANSWER_FD";
  // 8 << 20 is 8,388,608 samples; at 8 bytes each, one block takes 64 MiB.
  constexpr int32_t kSamples = 8 << 20;
  if (const char* fd = std::getenv(kAnswerFd)) {
    c->RateList().Items(0)->SetEndSamplNumber(kSamples);
    c->FSetBufSize(4000);  // what the recording holds
    const TMathFunc& gen = *Find(e, "GEN");
    // Every large block a fresh mapping, so the limit decides: the plug-in's output
    // block fits in it, the channel's as large a block no more.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const size_t block = size_t(kSamples) * sizeof(double);
    rlimit limit{};
    // One and a half blocks above the present use, 96 MiB: the first 64 MiB block fits and leaves
    // 32 MiB, too little for a second. The size is read right here so that the setup above is
    // already counted.
    limit.rlim_cur = limit.rlim_max = VmSize() + block + block / 2;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    std::string said;
    int messages = 0;
    e.OnMessage = [&](const std::string& text) {
      said = text;
      ++messages;
    };
    std::vector<TAnalogDescr*> added;
    const int channels = c->AnList().Count();
    try {
      // With the flag after the unit false, the name "G" does not replace the plug-in's own, so
      // the message names "RAMP".
      const bool ran = e.RunFunction(*c, gen, {{}, {}, "G", "", "", false, false}, &added);
      const bool kept = ran && added.size() == 1 && c->AnList().Count() == channels + 1;
      // The answer packs the number of messages, the fate of the channel and the text into one
      // line, such as "1 kept: ...", so the parent checks all three with one comparison.
      said = std::to_string(messages) + (kept ? " kept: " : " lost: ") + said;
    } catch (const std::exception& x) {
      said = std::string("raised: ") + x.what();
    }
    ASSERT_EQ(write(std::atoi(fd), said.data(), said.size()), ssize_t(said.size()));
    return;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Paths, arguments and environment are all prepared before the fork, because the child may not
  // allocate memory between fork and execve.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
  int answer[2];
  // Both ends close on exec. The child lifts this from the write end alone, so the new program
  // does not inherit the read end.
  ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
  std::vector<std::string> env = {std::string(kAnswerFd) + "=" + std::to_string(answer[1])};
  for (char** v = environ; *v; ++v) env.push_back(*v);
  std::vector<char*> argv = {self.data(), filter.data(), nullptr}, envp;
  // The pointers are taken only once env is complete: a later push_back could move the strings and
  // leave them dangling.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only calls a forked copy of a process with threads may make: it becomes the program.
    if (fcntl(answer[1], F_SETFD, 0) != 0 || dup2(devNull, STDOUT_FILENO) < 0) _exit(126);
    execve(self.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its own copy of the write end, or the read loop below would never see
  // the end of the data.
  close(answer[1]);
  close(devNull);
  std::string said;
  char buf[512];
  // Reads until the child's end is closed, and only then waits for it; waiting first could hang
  // both if the answer filled the pipe.
  for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "1 kept: Za mało pamięci na wszystkie próbki sygnału \"RAMP\"; sygnał dodano niepełny.");
}

TEST(UniqueChannelName, LongNamesKeepTheirCounter) {
  auto c = MakeRecording({{std::string(64, 'N')}});
  // The existing name has 64 characters. The wanted 70 are shortened to 61 so that "(3)" still
  // fits: 61 + 3 = 64.
  EXPECT_EQ(UniqueChannelName(*c, std::string(70, 'N')), std::string(61, 'N') + "(3)");
  EXPECT_EQ(UniqueChannelName(*c, "free"), "free");
}

TEST_F(MathRun, AdjustScaleMakesASymmetricRangeOfFiveTimesTheExtremes) {
  struct Case {
    const char* a;
    const char* b;
    double max;
    double min;
  };
  // The half range is five times the larger magnitude of the two ends: -3 to -1 gives 5 * 3 = 15,
  // and -1 to 2 gives 5 * 2 = 10. A line of zeros keeps a range of zero.
  const Case cases[] = {{"1", "3", 15, -15}, {"-3", "-1", 15, -15}, {"0", "0", 0, 0}, {"-1", "2", 10, -10}};
  for (const Case& k : cases) {
    TAnalogDescr* out = Run(*Find(e, "LINE"), {{}, {k.a, k.b}, "", "", "", false, true});
    // Multipl is the value of one step of a 16-bit range, so 32768 steps make half of it, measured
    // from Offset.
    const double half = out->Multipl * 32768;
    EXPECT_DOUBLE_EQ(out->Offset + half, k.max) << k.a << ".." << k.b;
    EXPECT_DOUBLE_EQ(out->Offset - half, k.min) << k.a << ".." << k.b;
    EXPECT_DOUBLE_EQ(out->Secondary, k.max);
    EXPECT_DOUBLE_EQ(out->Primary, k.max);  // the plug-in's ratio is 1
  }
}

TEST_F(MathRun, WithoutAdjustScaleTheRangeIsThePluginsOwn) {
  TAnalogDescr* out = Run(*Find(e, "SAME"), {{}, {}, "S", "", "", true, false});
  EXPECT_DOUBLE_EQ(out->Offset, 0);
  EXPECT_DOUBLE_EQ(out->Multipl, 10.0 / 65536);
  EXPECT_DOUBLE_EQ(out->GetValue(5), 1);
}

TEST_F(MathRun, RecordsCarryCutTextsAndParameters) {
  const std::string longName(70, 'x');
  Run(*Find(e, "TWO"), {{U1(), c->AnList().GetItem(1)}, {std::string(80, '7')}, longName, "", "", false, false});
  TestMathProbe& p = Probe(e, "TestMathA");
  // Texts travel in fields of 64 bytes: 63 characters and the closing zero. The name of 70 and the
  // parameter of 80 characters are both cut to that length.
  EXPECT_EQ(std::string(p.OutName), std::string(63, 'x'));
  EXPECT_EQ(std::string(p.InName), "U1");
  EXPECT_EQ(std::string(p.Param0), std::string(63, '7'));
  EXPECT_EQ(p.InputCount, 2);
  EXPECT_EQ(p.ParamCount, 1);
  EXPECT_EQ(p.SampleCount, 4000);
  EXPECT_EQ(p.SampleRate, 4000);
}

TEST_F(MathRun, SameNameInTwoPluginsRunsEachOwnFunction) {
  EXPECT_DOUBLE_EQ(Run(*Find(e, "SAME", "TestMathA"), {})->GetValue(10), 1);
  EXPECT_DOUBLE_EQ(Run(*Find(e, "SAME", "TestMathB"), {})->GetValue(10), 2);
}

TEST_F(MathRun, FunctionWithoutInputsOnANewRecordingGetsATimeBase) {
  InitComtradeEx();
  TComtradeEx fresh;
  TAnalogDescr* out = nullptr;
  std::vector<TAnalogDescr*> added;
  // The recording has neither channels nor rates, so the engine supplies the time base itself:
  // 10000 samples at 4000 per second, or 2.5 s.
  ASSERT_TRUE(e.RunFunction(fresh, *Find(e, "GEN"), {}, &added));
  out = added.at(0);
  const TestMathProbe& p = Probe(e, "TestMathA");
  EXPECT_EQ(p.SampleCount, 10000);
  EXPECT_EQ(p.SampleRate, 4000);
  EXPECT_EQ(p.LineFreq, 50);
  ASSERT_EQ(fresh.RateList().Count(), 1);
  EXPECT_EQ(fresh.GetProbCnt(), 10000);
  EXPECT_EQ(out->Name(), "RAMP");
  EXPECT_EQ(out->BufferSize(), 10000);
  EXPECT_DOUBLE_EQ(out->GetValue(9999), 9999);
  EXPECT_GT(fresh.FileParam.StartPomTime(), 40000);  // today, not the epoch
  // A second run keeps that time base.
  ASSERT_TRUE(e.RunFunction(fresh, *Find(e, "GEN"), {}, &added));
  EXPECT_EQ(fresh.RateList().Count(), 1);
  // RunFunction appends to the list it is given, so the second channel is at position 1. Its name
  // collides with the first RAMP.
  EXPECT_EQ(added.at(1)->Name(), "RAMP(3)");
}

TEST_F(MathRun, ChannelWithoutDataFailsBeforeThePluginIsCalled) {
  TAnalogDescr* empty = c->AnList().AddSyg(mmDOUBLE);
  empty->SetName("EMPTY");
  // The channel gets a buffer of 10 but no sample is ever written, so having a size is not the
  // same as having data.
  empty->FSetBufferSize(10);
  const int channels = c->AnList().Count();
  try {
    e.RunFunction(*c, *Find(e, "COPY"), {{empty}, {}, "", "", "", false, false});
    FAIL() << "no error";
  } catch (const std::exception& ex) {
    EXPECT_STREQ(ex.what(), "Data no Exist");
  }
  // No call reached the plug-in, so the input is checked before the library is entered, and the
  // count below shows that no half-made channel remains.
  EXPECT_EQ(Probe(e, "TestMathA").Calls, 0);
  EXPECT_EQ(c->AnList().Count(), channels);
}

TEST_F(MathRun, PluginFailureCarriesItsErrorText) {
  const int channels = c->AnList().Count();
  try {
    e.RunFunction(*c, *Find(e, "FAIL"), {});
    FAIL() << "no error";
  } catch (const EMathError& ex) {
    EXPECT_STREQ(ex.what(), "Test failure text");
  }
  EXPECT_EQ(c->AnList().Count(), channels);
  EXPECT_EQ(c->GetDataMode(), dmPrimary);
}

TEST_F(MathRun, InputsSwitchToPrimaryValues) {
  // U1 is declared as stored in secondary values with a ratio of 100 to 1, and the recording is
  // set to show secondary ones. Without this the switch to primary would change nothing that could
  // be seen.
  U1()->PS = svSecoundary;
  U1()->Primary = 100;
  U1()->Secondary = 1;
  c->SetDataMode(dmSecoundary);
  bool exists = false;
  // Asks for the primary value by naming the mode, before the run, so the expected number does not
  // depend on the switch being tested.
  const double primary = U1()->GetValue(dmPrimary, 100, exists);
  TAnalogDescr* out = Run(*Find(e, "COPY"), {{U1()}, {}, "", "", "", false, false});
  EXPECT_EQ(c->GetDataMode(), dmPrimary);
  EXPECT_NEAR(out->GetValue(100), primary, 1e-9);
  EXPECT_DOUBLE_EQ(out->Primary / out->Secondary, 100);  // the ratio travels with the copy
}

TEST_F(MathRun, WrongNumberOfInputsIsRefused) {
  TMathRunArgs args;
  // TWO declares the inputs X1 and X2; one channel is too few.
  args.InputChannels = {U1()};
  EXPECT_THROW(e.RunFunction(*c, *Find(e, "TWO"), args), EMathError);
}

TEST(MathEngineMissingExports, ExecFuncMissingFailsTheRun) {
  PluginFolder f{"TestMathNoExec"};
  TMathEngine e(f.Dir.Path);
  auto c = MakeRecording({{"U1"}});
  // The scan accepts the library; the absent export matters only when the function is run, and the
  // recording then keeps its single channel.
  ASSERT_EQ(e.FuncCount(), 1);
  EXPECT_THROW(e.RunFunction(*c, *e.GetFunc(0), {}), EMathError);
  EXPECT_EQ(c->AnList().Count(), 1);
}

TEST(MathEngineMissingExports, GetErrStrMissingGivesTheFixedText) {
  PluginFolder f{"TestMathNoErr"};
  TMathEngine e(f.Dir.Path);
  auto c = MakeRecording({{"U1"}});
  ASSERT_EQ(e.FuncCount(), 1);
  EXPECT_EQ(e.GetFunc(0)->GetErrorText(), "Błąd. Nazwa błędu niedostępna.");
  try {
    e.RunFunction(*c, *e.GetFunc(0), {});
    FAIL() << "no error";
  } catch (const EMathError& ex) {
    EXPECT_STREQ(ex.what(), "Błąd. Nazwa błędu niedostępna.");
  }
}

TEST(AdjustedRange, IgnoresValuesThatAreNoNumbers) {
  const double v[] = {NAN, 1, 2, INFINITY};
  double max = 0, min = 0;
  // NAN and INFINITY are passed over, leaving 1 and 2; five times the larger magnitude gives 10
  // and -10.
  AdjustedRange(v, 4, max, min);
  EXPECT_EQ(max, 10);
  EXPECT_EQ(min, -10);
}

}  // namespace
}  // namespace corvanta
