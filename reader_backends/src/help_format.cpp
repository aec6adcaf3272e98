/*
 * Builds the help text of a CLI11 app at a fixed width and supplies the validators that check
 * option values while the command line is parsed. UseHelpFormatter hands one shared formatter to
 * an app and its subcommands; make_help then prints usage, arguments, commands, option groups and
 * footer in that order. OptionLine lays out a row and leaves the folding of its description to
 * Wrap, so both must agree on the column where the text stands. A validator returns an empty
 * string to accept a value, and otherwise the message for the user.
 */
#include "reader_backends/help_format.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

#include "reader_link/native_text.h"
#include "reader_link/regular_file.h"

namespace reader_backends {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kNameColumn = 30;  // where an option's description starts

// Words of `text` after `indent` blanks, wrapped so no line passes kWidth; the first line
// continues whatever `out` already holds at column `column`.
void Wrap(std::ostream& out, std::string_view text, std::size_t column, std::size_t indent) {
  std::istringstream words{std::string(text)};
  std::string word;
  bool first = true;
  while (words >> word) {
    // The 1 is the blank before the word. From column 74 a word of 5 ends at 80 and stays; one of
    // 6 would reach 81 and moves down. The first word of a line is never tested, so a word wider
    // than the line is written whole instead of looping.
    if (!first && column + 1 + word.size() > kWidth) {
      out << '\n' << std::string(indent, ' ');
      column = indent;
      // The indent already separates the word from the margin, so the next one goes out without a
      // blank.
      first = true;
    }
    if (!first) {
      out << ' ';
      ++column;
    }
    out << word;
    column += word.size();
    first = false;
  }
  out << '\n';
}

// The word for an option's value: what the option says (option_text), else a plain word for
// the parser's type.
std::string ValueWord(const CLI::Option* option) {
  if (option->get_expected_min() == 0) return {};  // a flag
  if (!option->get_option_text().empty()) return option->get_option_text();
  // The parser's type name, then any validator's description after a colon.
  const std::string type = option->get_type_name().substr(0, option->get_type_name().find(':'));
  if (type.starts_with("INT") || type.starts_with("UINT") || type.starts_with("FLOAT")) {
    return "N";
  }
  return type.empty() ? "TEXT" : type;
}

void OptionLine(std::ostream& out, const CLI::Option* option, bool positional) {
  std::string left =
      "  " + (positional ? option->get_name(true, false) : option->get_name(false, true));
  if (!positional) {
    if (const std::string value = ValueWord(option); !value.empty()) left += " " + value;
  }
  std::string description = option->get_description();
  // A default is shown only for options that take a value, and not when the description already
  // speaks of one, so it is not said twice.
  if (const std::string& given = option->get_default_str();
      !given.empty() && option->get_expected_min() != 0 &&
      description.find("default") == std::string::npos) {
    description += " (default " + given + ")";
  }
  out << left;
  std::size_t column = left.size();
  // A left part of 29 characters still leaves one blank before the description; from 30 on the
  // description starts on the next line. Without this the unsigned subtraction below would wrap
  // around for names longer than the column.
  if (column + 1 > kNameColumn) {
    out << '\n';
    column = 0;
  }
  out << std::string(kNameColumn - column, ' ');
  Wrap(out, description, kNameColumn, kNameColumn);
}

// The program's own name, not the path it was started by.
std::string ProgramName(std::string name) {
  // The search for a slash ends at the first blank, so slashes in later words survive:
  // "/opt/bin/tool list" becomes "tool list". With no blank, find gives npos and the whole name is
  // searched.
  const auto slash = name.find_last_of("/\\", name.find(' '));
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

class HelpFormatter final : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    std::ostringstream out;
    const auto positionals =
        app->get_options([](const CLI::Option* o) { return !o->nonpositional(); });
    // With a filter CLI11 returns the subcommands that are defined; without one it would return
    // those parsed on this command line.
    const auto commands = app->get_subcommands([](const CLI::App*) { return true; });
    std::string usage = "Usage: " + ProgramName(name) + " [OPTIONS]";
    if (!commands.empty()) usage += " COMMAND";
    for (const CLI::Option* p : positionals) usage += " " + p->get_name(true, false);
    out << usage << "\n\n";
    if (!app->get_description().empty()) Wrap(out, app->get_description(), 0, 0);

    if (!positionals.empty()) {
      out << "\nArguments:\n";
      for (const CLI::Option* p : positionals) OptionLine(out, p, true);
    }
    if (!commands.empty()) {
      out << "\nCommands:\n";
      for (const CLI::App* command : commands) {
        std::string left = "  " + command->get_name();
        // Capping the length at 29 keeps at least one blank after a long command name and stops
        // the subtraction from going below zero.
        out << left << std::string(kNameColumn - std::min(left.size(), kNameColumn - 1), ' ');
        Wrap(out, command->get_description(), kNameColumn, kNameColumn);
      }
    }
    // These groups lead in this order whatever order the options were added in. Other groups
    // follow as they are first met, and the simulation group is held back in the loop so that it
    // can be appended last.
    std::vector<std::string> groups = {kHelpReaderChoice, kHelpOutput, kHelpRecording};
    for (const CLI::Option* o : app->get_options()) {
      const std::string& group = o->get_group();
      if (group != kHelpSimulation &&
          std::find(groups.begin(), groups.end(), group) == groups.end())
        groups.push_back(group);
    }
    groups.emplace_back(kHelpSimulation);
    for (const std::string& group : groups) {
      const auto options = app->get_options(
          [&group](const CLI::Option* o) { return o->nonpositional() && o->get_group() == group; });
      // A group listed above that this app has no options for gets no heading. An empty group name
      // is how CLI11 marks a hidden option.
      if (options.empty() || group.empty()) continue;
      out << '\n' << group << ":\n";
      for (const CLI::Option* o : options) OptionLine(out, o, false);
    }
    if (const std::string footer = app->get_footer(); !footer.empty()) {
      out << '\n';
      // Examples keep their own lines.
      std::istringstream lines(footer);
      for (std::string line; std::getline(lines, line);) out << line << '\n';
    }
    return out.str();
  }
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

void UseHelpFormatter(CLI::App& app) {
  const auto formatter = MakeHelpFormatter();
  app.formatter(formatter);
  // A CLI11 subcommand copies its parent's formatter when it is created, so those that exist
  // already must be given it here. Only direct subcommands are reached, not their own subcommands.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->formatter(formatter);
  }
}

// `what` completes the message after "an empty ", so "FILE names no file" reads "an empty FILE
// names no file".
CLI::Validator NotEmpty(std::string what, std::string name) {
  return CLI::Validator(
      [what = std::move(what)](std::string& text) -> std::string {
        if (text.empty()) return "an empty " + what;
        return {};
      },
      "", std::move(name));
}

void RequireFileName(CLI::Option* option) {
  option->check(NotEmpty("FILE names no file", "FILE"));
}

void RequireRegularOutput(CLI::Option* option) {
  RequireFileName(option);
  option->check(CLI::Validator(
      [](std::string& path) -> std::string {
        std::error_code error;
        const auto status = std::filesystem::status(reader_link::NativePath(path), error);
        // A path that does not exist yet passes, since the run may create it. A folder or a device
        // such as /dev/null exists without being a regular file and is refused.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
          return "not a regular file: " + path;
        }
        // A read-only file or a folder the user cannot write would fail only after the run.
        if (const auto writable = reader_link::CheckFileWritable(path); !writable.ok) {
          return "cannot be written: " + path + ": " + writable.reason;
        }
        return {};
      },
      ""));
}

CLI::Validator WholeNumber(std::int64_t min, std::int64_t max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        // Nothing is skipped before the digits, and `ptr` stops at the first character that is not
        // part of the number, so " 5" and "12x" both fail the test below.
        const auto [ptr, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || ptr != end || error == std::errc::invalid_argument ||
            text.front() == '+') {
          return text + " is not a number";
        }
        // A bound of ten digits or more would say nothing a reader of the message needs.
        const bool bounded = max < std::int64_t{INT32_MAX};
        // On overflow from_chars leaves `value` at 0, so the error code has to be tested as well
        // as the bound.
        const bool tooLarge = error == std::errc::result_out_of_range || value > max;
        // With bounds 1 to 16, "17" gives "17 is not from 1 to 16". With an upper bound of
        // UINT32_MAX, "0" gives "0 is below 1" instead.
        if (bounded && (tooLarge || value < min)) {
          return text + " is not from " + std::to_string(min) + " to " + std::to_string(max);
        }
        if (tooLarge) return text + " is too large";
        if (value < min) return text + " is below " + std::to_string(min);
        return {};
      },
      "N", "whole number");
}

}  // namespace reader_backends
