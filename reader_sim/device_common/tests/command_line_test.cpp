/*
 * Runs ParseDeviceCommandLine over a table of argument lists and checks the return code, the
 * parsed name and the text on standard error. Each case builds its own CLI11 app and variables, so
 * no value carries over to the next. Standard output and error go into strings while a case
 * parses, which is how the help and usage texts can be compared.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace reader_sim {
namespace {

// Standard output and error while a test parses.
class CapturedStreams {
 public:
  CapturedStreams()
      : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  ~CapturedStreams() {
    // Put back before the string streams are destroyed; otherwise std::cout and std::cerr would
    // point to dead buffers.
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  std::string out() const { return outText_.str(); }
  std::string err() const { return errText_.str(); }

 private:
  // Declared ahead of the saved pointers because members are initialised in declaration order, and
  // the pointers' initialisers already use these streams' buffers.
  std::ostringstream outText_;
  std::ostringstream errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

TEST(DeviceCommandLineTest, UsageErrorsExitTwoWithTheUsageAndHelpExitsZero) {
  const std::string usage = "usage: sim [--flag] [--name TEXT]\n";
  const struct {
    std::string what;
    std::vector<std::string> args;
    int code;
    std::string name;  // after a run that goes on
    std::string err;   // what standard error starts with
  } cases[] = {
      {"no options: the defaults", {}, -1, "default", ""},
      {"an option with its value", {"--name", "a"}, -1, "a", ""},
      {"given twice: the last counts",
       {"--name", "a", "--flag", "--name", "b", "--flag"},
       -1,
       "b",
       ""},
      {"a value that looks like an option", {"--name", "-x"}, -1, "-x", ""},
      {"an empty value reaches the program's own check", {"--name", ""}, -1, "", ""},
      {"help", {"--help"}, 0, "default", ""},
      {"an unknown option",
       {"--bogus"},
       2,
       "",
       "sim: The following argument was not expected: --bogus\n" + usage},
      {"an argument that is no option",
       {"extra"},
       2,
       "",
       "sim: The following argument was not expected: extra\n" + usage},
      {"a value missing",
       {"--flag", "--name"},
       2,
       "",
       "sim: --name: 1 required TEXT missing\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLI::App app{"A simulated device.", "sim"};
    // Must come before the options are added, since CLI11 copies these defaults into an option
    // when it is created.
    app.option_defaults()->take_last();
    bool flag = false;
    std::string name = "default";
    app.add_flag("--flag", flag, "A flag");
    app.add_option("--name", name, "A name")->type_name("TEXT");
    std::vector<std::string> storage{"sim"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    // These pointers lead into the strings of `storage`, which must not change until the parse is
    // done.
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    CapturedStreams streams;
    const int code = ParseDeviceCommandLine(app, usage, static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(code, c.code);
    if (code < 0) {
      EXPECT_EQ(name, c.name);
    }
    if (code == 0) {
      EXPECT_NE(streams.out().find("--name TEXT"), std::string::npos) << streams.out();
    }
    // An exact match, so help and successful runs must leave standard error empty.
    EXPECT_EQ(streams.err(), c.err);
  }
}

}  // namespace
}  // namespace reader_sim
