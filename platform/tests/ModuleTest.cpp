/*
 * Checks how code finds the file and folder it was loaded from, and how TDynLib loads libraries
 * and reports failure. The C math library serves as a real library in another folder than the
 * program, and a probe library built for the test asks for its own path from inside. Folders are
 * compared with a slash at the end, which parent_path leaves out and the tests therefore add.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DynLib.h"
#include "ModulePath.h"

using namespace corvanta;

TEST(ModulePath, ProgramAndLibraries) {
  std::string program = ProgramFileName();
  ASSERT_FALSE(program.empty());
  std::string folder = std::filesystem::path(program).parent_path().string() + "/";
  EXPECT_EQ(ModulePath(), folder);  // this code is in the test program
  EXPECT_EQ(ModuleFileOf(reinterpret_cast<const void*>(&ProgramFileName)), program);

  TDynLib lib("libm.so.6");
  void* cosine = lib.RequireSymbol("cos");
  std::string libm = ModuleFileOf(cosine);
  EXPECT_NE(libm.find("libm"), std::string::npos) << libm;
  EXPECT_TRUE(std::filesystem::path(libm).is_absolute());
  EXPECT_EQ(ModuleFolderOf(cosine), std::filesystem::path(libm).parent_path().string() + "/");
  EXPECT_EQ(ModuleFileOf(nullptr), "");
}

TEST(DynLib, LoadsCallsAndReportsErrors) {
  TDynLib lib;
  EXPECT_FALSE(lib.IsLoaded());
  // With nothing loaded, Symbol answers null while RequireSymbol throws; the same split holds
  // further down for a name that the loaded library lacks.
  EXPECT_EQ(lib.Symbol("cos"), nullptr);
  EXPECT_THROW(lib.RequireSymbol("cos"), EDynLibError);

  lib.Load("libm.so.6");
  ASSERT_TRUE(lib.IsLoaded());
  auto cosine = lib.Function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.Symbol("NoSuchExport"), nullptr);
  try {
    lib.RequireSymbol("NoSuchExport");
    FAIL();
  } catch (const EDynLibError& e) {
    EXPECT_EQ(e.Message(), "Library \"libm.so.6\" does not export \"NoSuchExport\"");
  }

  TDynLib moved(std::move(lib));
  // A move hands the library over, so just one object is left holding it.
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());

  std::string error;
  TDynLib missing;
  EXPECT_FALSE(missing.TryLoad("/nonexistent/MrlnDev.so", error));
  // Finding the text at position 0 means that the message starts with it; the reason that follows
  // is left open, since its wording is the system's.
  EXPECT_EQ(error.rfind("Cannot load library \"/nonexistent/MrlnDev.so\": ", 0), 0u) << error;
  EXPECT_THROW(TDynLib("/nonexistent/MrlnDev.so"), EDynLibError);
  EXPECT_THROW(TDynLib("/etc/hostname"), EDynLibError);  // not a library
}

TEST(ModulePath, ALibraryGetsItsOwnFolder) {
  TDynLib probe(CORVANTA_PROBE_LIBRARY);
  auto path = probe.Function<const char* (*)()>("ProbeModulePath");
  ASSERT_NE(path, nullptr);
  std::string expected = std::filesystem::path(CORVANTA_PROBE_LIBRARY).parent_path().string() + "/";
  EXPECT_EQ(path(), expected);
  // The probe and the test program both have a ModulePath, and each must answer for the module its
  // own copy was linked into.
  EXPECT_NE(ModulePath(), expected);  // the program's own folder is another
  // Nothing but the one function is exported.
  EXPECT_EQ(probe.Symbol("_ZN8corvanta10ModulePathEv"), nullptr);
  EXPECT_EQ(probe.Symbol("_ZN8corvanta14ModuleFolderOfEPKv"), nullptr);
}
