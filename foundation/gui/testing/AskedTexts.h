#pragma once
// Every text the windows of a test program ask the dictionary for, collected over the
// whole run: at its end each one must be in the shipped Polish file of the program and in
// its English translation, so that no window shows "!!Not found in dictionary" nor a
// Polish word in the English program. A program registers it once:
//   const auto* kAsked = testing::AddGlobalTestEnvironment(new TAskedTextsCheck("CorvantaV3"));
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Language.h"
#include "XmlNode.h"

class TAskedTextsCheck : public testing::Environment {
public:
  explicit TAskedTextsCheck(std::string Module) : FModule(std::move(Module)) {}

  void SetUp() override { corvanta::SetLangLookupHook(&Tell); }

  void TearDown() override {
    corvanta::SetLangLookupHook(nullptr);
    {
      // A run that opened no window (a test's child process) has nothing to check.
      std::lock_guard<std::mutex> guard(Lock());
      if (Asked().empty()) return;
    }
    corvanta::InitLanguageReader();  // a run of a few tests may not have read a language file
    const auto polish = Shipped({"Polski", "Polish"}), english = Shipped({"English"});
    ASSERT_FALSE(polish.empty()) << "no Polish file of " << FModule;
    ASSERT_FALSE(english.empty()) << "no English file of " << FModule;
    std::lock_guard<std::mutex> guard(Lock());
    for (const auto& [group, key] : Asked()) {
      // A group registered only once a window opens is missing from the file the build writes.
      if (!polish.count(group)) {
        ADD_FAILURE() << group << "\\" << key << " is asked for but its group is not in the Polish file";
        continue;
      }
      EXPECT_TRUE(polish.at(group).count(key)) << group << "\\" << key << " is asked for but not in the Polish file";
      EXPECT_TRUE(english.count(group) && english.at(group).count(key))
          << group << "\\" << key << " is asked for but not in lang/" << FModule << "_EN.lng";
    }
    // A test's own dictionary (TScopedDictionary) lacks what the program registers at its
    // start: a text missing there but built into the program is no fault of a window's.
    for (const auto& [group, key] : Missed())
      if (!(polish.count(group) && polish.at(group).count(key)))
        ADD_FAILURE() << group << "\\" << key << " is asked for but no such text is built in";
  }

private:
  // Looked up by views first: a test that counts what the program allocates must not
  // count the keys of texts this check already holds.
  struct TKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& L, const B& R) const {
      return std::pair<std::string_view, std::string_view>(L.first, L.second) <
             std::pair<std::string_view, std::string_view>(R.first, R.second);
    }
  };
  using TKeys = std::set<std::pair<std::string, std::string>, TKeyLess>;
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static TKeys& Asked() {
    static TKeys keys;
    return keys;
  }
  static TKeys& Missed() {
    static TKeys keys;
    return keys;
  }
  static void Tell(std::string_view Group, std::string_view Key, bool Found) {
    std::lock_guard<std::mutex> guard(Lock());
    const std::pair<std::string_view, std::string_view> asked(Group, Key);
    if (!Asked().count(asked)) Asked().emplace(Group, Key);
    if (!Found && !Missed().count(asked)) Missed().emplace(Group, Key);
  }

  // Group -> keys of the shipped file of the module in one of Languages.
  std::map<std::string, std::set<std::string>> Shipped(const std::vector<std::string>& Languages) const {
    std::map<std::string, std::set<std::string>> keys;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::string(CORVANTA_BIN_DIR) + "/LANG", ec)) {
      if (e.path().filename().string().rfind(FModule + "_", 0) != 0) continue;
      auto cfg = corvanta::NewNode<corvanta::TXLangCfg>();
      cfg->LoadFromFile(e.path().string());
      if (std::find(Languages.begin(), Languages.end(), cfg->Language) == Languages.end()) continue;
      for (size_t g = 0; g < cfg->ChildCount(); ++g)
        if (const corvanta::TXLangGroup* group = cfg->GetItem(g))
          for (size_t i = 0; i < group->ChildCount(); ++i)
            if (const corvanta::TXLangItem* item = group->GetItem(i)) keys[group->XName()].insert(item->XName());
    }
    return keys;
  }

  std::string FModule;
};
