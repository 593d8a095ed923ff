// Saving or loading when the COMTRADE format was never registered (a start-up that forgot
// it): every save fails loudly and leaves what is on disk alone; a load fails loudly too
// instead of handing back an empty recording.
#include <functional>

#include "ComtradeTestUtil.h"

namespace corvanta {
namespace {

class UnregisteredFormat : public ::testing::Test {
protected:
  void SetUp() override {
    test::FreshRegistries();
    test::BuildFixture(rec);
    rec.FileName = dir / "rec.cfg";
    for (const char* name : {"rec.cfg", "rec.dat", "rec.inf", "Default.inf"}) test::WriteFile(dir / name, "earlier");
    ClearComtradeRegistries();
  }
  void TearDown() override { test::FreshRegistries(); }

  TComtrade rec;
  test::TempDir dir;
};

TEST_F(UnregisteredFormat, EverySaveFailsAndLeavesTheFilesAlone) {
  std::string stream = "untouched";
  const std::pair<const char*, std::function<void()>> saves[] = {
      {"SaveToFile", [&] { rec.SaveToFile(dir / "rec.cfg", false, fmASCII, false, false); }},
      {"SaveToFile whole", [&] { rec.SaveToFile(dir / "rec.cfg"); }},
      {"SaveInfFile", [&] { rec.SaveInfFile(); }},
      {"SaveDefaultInfFile", [&] { rec.SaveDefaultInfFile(); }},
      {"SaveInfToStream", [&] { rec.SaveInfToStream(stream); }},
  };
  for (const auto& [name, save] : saves) {
    SCOPED_TRACE(name);
    try {
      save();
      ADD_FAILURE() << "no error";
    } catch (const EComtrade& e) {
      EXPECT_NE(std::string(e.what()).find("COMTRADE format is not registered"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(stream, "untouched");
  for (const char* name : {"rec.cfg", "rec.dat", "rec.inf", "Default.inf"}) EXPECT_EQ(test::ReadFile(dir / name), "earlier");
}

TEST_F(UnregisteredFormat, LoadingFailsAndLeavesNoRecordingBehind) {
  test::FreshRegistries();
  rec.SaveToFile(dir / "rec.cfg", false, fmASCII, false, false);
  ClearComtradeRegistries();
  TComtrade back;
  test::BuildFixture(back);  // what an earlier load left must not survive the failed one
  try {
    back.LoadFromFile(dir / "rec.cfg");
    ADD_FAILURE() << "no error";
  } catch (const EComtrade& e) {
    EXPECT_STREQ(e.what(), "The COMTRADE format is not registered: nothing was loaded");
  }
  EXPECT_FALSE(back.DataOk());
  EXPECT_EQ(back.AnList().Count(), 0);
}

TEST_F(UnregisteredFormat, SavingWorksAgainOnceRegistered) {
  test::FreshRegistries();
  rec.SaveToFile(dir / "rec.cfg", false, fmASCII, false, false);
  TComtrade back;
  back.LoadFromFile(dir / "rec.cfg");
  EXPECT_EQ(back.BufSize(), rec.BufSize());
}

}  // namespace
}  // namespace corvanta
