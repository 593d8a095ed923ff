/*
 * Checks the two steps a program takes with its command line before it starts its work.
 * ReadProgramRequest turns the arguments into a request, and AnswerProgramRequest writes the reply
 * and gives the exit status. Both are driven by tables, with string streams standing for the
 * output and error streams.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ProgramSwitches.h"

using namespace corvanta;

TEST(ProgramSwitches, TheFirstHelpVersionOrUnknownSwitchDecides) {
  // Names the long switches that belong to a toolkit, which are passed over instead of being
  // reported as unknown.
  const auto toolkit = [](std::string_view s) { return s == "--platform" || s.starts_with("--style="); };
  const struct {
    std::vector<std::string> Args;
    TProgramRequest::TKind Kind;
    std::string Switch;
  } cases[] = {
      {{}, TProgramRequest::Run, ""},
      {{"rec.cfg", "-ReadOnly", "-ServicePassword:--help"}, TProgramRequest::Run, ""},
      {{"--help"}, TProgramRequest::Help, ""},
      {{"rec.cfg", "-h"}, TProgramRequest::Help, ""},
      {{"-h", "--bogus"}, TProgramRequest::Help, ""},
      {{"-H", "-hh", "--", "-h"}, TProgramRequest::Run, ""},
      {{"rec.cfg", "--version", "--help"}, TProgramRequest::Version, ""},
      {{"--bogus", "--help"}, TProgramRequest::UnknownSwitch, "--bogus"},
      {{"--HELP"}, TProgramRequest::UnknownSwitch, "--HELP"},
      {{"--help=1"}, TProgramRequest::UnknownSwitch, "--help=1"},
      {{"--platform", "offscreen", "--style=Fusion", "--version"}, TProgramRequest::Version, ""},
      {{"--", "--help", "--bogus"}, TProgramRequest::Run, ""},
      {{"-help", "-version", "-"}, TProgramRequest::Run, ""},
  };
  for (const auto& c : cases) {
    // The scan goes from left to right and stops at the first deciding switch, so "-h --bogus" is
    // Help but "--bogus --help" is UnknownSwitch. Case counts, a bare "--" ends the scan, and
    // other words with a single dash are left to the program.
    const TProgramRequest r = ReadProgramRequest(c.Args, toolkit);
    EXPECT_EQ(r.Kind, c.Kind) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Switch, c.Switch) << ::testing::PrintToString(c.Args);
  }
  // Without a list of its own every other long switch is unknown.
  EXPECT_EQ(ReadProgramRequest({"--platform"}).Kind, TProgramRequest::UnknownSwitch);
}

TEST(ProgramSwitches, AnswersOnTheirStreamsWithTheirStatus) {
  const struct {
    TProgramRequest Request;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {{TProgramRequest::Run, ""}, -1, "", ""},
      {{TProgramRequest::Help, ""}, 0, "Usage: P [file]\n", ""},
      {{TProgramRequest::Version, ""}, 0, "P 3.0.0.0\n", ""},
      {{TProgramRequest::UnknownSwitch, "--bogus"}, 2, "", "P: unknown switch --bogus\nTry 'P --help'.\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    // Status -1 means that nothing was answered and the program is to run; 0 and 2 are exit
    // statuses, with the text on the output stream for 0 and on the error stream for 2.
    EXPECT_EQ(AnswerProgramRequest(c.Request, "P", "3.0.0.0", "Usage: P [file]\n", out, err), c.Status);
    EXPECT_EQ(out.str(), c.Out);
    EXPECT_EQ(err.str(), c.Err);
  }
}
