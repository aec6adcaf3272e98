/*
 * Checks that a file made from the Set choices does to a reader what Set itself does. The main
 * test draws many choices, runs RunSetProcedure on one simulated reader, loads the text from
 * SetChoicesScriptFile into another, and compares the scripts the two hold. Further tests compare
 * whole files with stored ones and look at the comments inside the text. The last one writes real
 * files with SaveSetChoices and checks what is on disk after success, refusal and failure.
 */
#include "script_files/set_script_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "reader_sim/sim_backend.h"
#include "script_files/script_load.h"
#include "script_files/script_reader.h"

namespace tavrix {
namespace {

using Scripts = std::vector<std::vector<std::uint8_t>>;

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, so a missing file shows up as a text mismatch.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// One simulated reader chosen in the reader box; what it holds after an action.
struct OneReader {
  // The reader must be added before the refresh, because Access picks its default choice from the
  // table that the refresh fills.
  OneReader() {
    backend.AddReader();
    RefreshReaders(backend, table);
  }
  ReaderAccess Access() { return {backend, table, reader_link::DefaultChoice(table), sleeper}; }
  Scripts Held() {
    Scripts scripts;
    // The scripts are copied out inside the callback, so the result stays valid after the reader
    // changes or is gone.
    backend.WithReader(0, [&](reader_sim::SimReaderModel& m) { scripts = m.scripts; });
    return scripts;
  }
  reader_sim::SimBackend backend;
  reader_link::DeviceTable table;
  reader_link::RecordingSleeper sleeper;
};

// Texts a user may type into a field: mostly sensible, sometimes empty, long or odd. The odd
// ones are what a comment line of the saved file must survive: leading zeros, control
// characters, record heads and slashes inside, lines longer than the record reader reads (a
// start position whose 1,007th character is where that cut would fall), and a text longer
// than a whole script file may be.
std::string FieldText(std::mt19937& random) {
  static const std::string kTexts[] = {"0",
                                       "1",
                                       "2",
                                       "3",
                                       "4",
                                       "7",
                                       "12",
                                       "15",
                                       "16",
                                       "31",
                                       "63",
                                       "99",
                                       "",
                                       " 5",
                                       "+3",
                                       "-1",
                                       "4x",
                                       "ab",
                                       "255",
                                       "256",
                                       "0004",
                                       "1\nS001:E3A501",
                                       "2\r\nR001:00E4",
                                       "3\t\x01\x7f",
                                       "2//S001:E3 A5 01",
                                       "1/R001:00E4/",
                                       "0" + std::string(1005, ' ') + "S000:FF",
                                       std::string(1200, '0') + "2" + std::string(300, 'R'),
                                       std::string(70000, '9')};
  // Both ends of the distribution are inclusive, hence the size minus 1.
  return kTexts[std::uniform_int_distribution<std::size_t>(0, std::size(kTexts) - 1)(random)];
}

// Draws a whole set of choices, including ones that Set refuses, such as no operation or a short
// key. The draws share one generator, so adding, removing or reordering a draw changes the choices
// that follow for the same seed.
SetInputs RandomChoices(std::mt19937& random) {
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  SetInputs in;
  const int operation = pick(6);  // 5: no operation radio checked
  in.uid = operation == 0;
  in.emvCardNumber = operation == 1;
  in.iso14443aData = operation == 2;
  in.iso14443bData = operation == 3;
  in.iso15693Data = operation == 4;
  // The value 2 leaves both card types unchecked, which matters when the operation is ISO14443A.
  const int cardType = pick(3);
  in.mifareOne = cardType == 0;
  in.ultralight = cardType == 1;
  in.srixSelected = pick(4) != 0;
  static const char* const kKeyNums[] = {"KeyA", "KeyB", "keya", ""};
  in.keyNumText = kKeyNums[pick(4)];
  static const char* const kKeys[] = {"FFFFFFFFFFFF", "A0A1A2A3A4A5", "0123456789ab", "FFFF"};
  in.keyDataText = kKeys[pick(4)];
  for (BlockTexts* blocks :
       {&in.mifareOneBlocks, &in.ultralightBlocks, &in.srixBlocks, &in.iso15693Blocks}) {
    blocks->startBlockText = FieldText(random);
    blocks->blockNumText = FieldText(random);
  }
  in.skipKeyBlock = pick(2) == 0;
  in.startPositionText = FieldText(random);
  in.lengthText = FieldText(random);
  static const char* const kKeyValues[] = {"NONE", "Enter", "Tab", "Space", "Esc"};
  in.keyValueText = kKeyValues[pick(5)];
  // The cast turns 0, 1 or 2 straight into a format, so the enumeration has to keep values for
  // these three numbers.
  in.format = static_cast<NumberFormat>(pick(3));
  in.forward = pick(2) == 0;
  in.capital = pick(2) == 0;
  // Bit mode is drawn only together with UID, as the panel enables its Bit box for UID alone. For
  // other operations the draw is skipped.
  in.bitMode = in.uid && pick(3) == 0;
  return in;
}

TEST(SetScriptFile, LoadingTheFileLeavesWhatSetLeaves) {
  // The fixed seed repeats the same choices on each run with the same standard library. Another
  // library may map the generator's numbers to other choices, so a failing choice number is not
  // portable.
  std::mt19937 random(20261216);
  int saved = 0;
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE("choice " + std::to_string(i));
    const SetInputs inputs = RandomChoices(random);
    OneReader bySet;
    const reader_link::Outcome set = RunSetProcedure(bySet.Access(), inputs);
    const SetScriptFile file = SetChoicesScriptFile(inputs);
    // Both ways must agree on whether the choices are acceptable. For refused ones the message
    // must match too, and the file text must be empty so that no partial script can be saved.
    ASSERT_EQ(file.ok, set.ok) << set;
    if (!set.ok) {
      EXPECT_EQ(file.message, set.message);
      EXPECT_TRUE(file.text.empty());
      continue;
    }
    ++saved;
    ASSERT_TRUE(file.ok) << file.message;
    // The text has to fit the loader's own limits whatever was typed, even a field of 70,000
    // characters. Otherwise a saved file could not be loaded again.
    ASSERT_LE(file.text.size(), kMaxScriptTextBytes);
    ASSERT_LE(CountScripts(file.text), kMaxScriptsPerLoad - 1);
    // A fresh reader makes the comparison fair: whatever it holds afterwards came from the file.
    OneReader byLoad;
    ScriptText script;
    EXPECT_EQ(LoadScriptBytes(0, file.text, "16", byLoad.Access(), script),
              reader_link::Outcome::Success(kMsgLoadConfigOk))
        << file.text;
    EXPECT_EQ(byLoad.Held(), bySet.Held()) << file.text;
  }
  // Refused choices skip the comparison of readers, so without this bound the test could pass
  // while comparing hardly anything.
  EXPECT_GT(saved, 100) << "too few accepted choices to say anything";
}

TEST(SetScriptFile, WorkedFiles) {
  SetInputs mifare;
  // The operation flags are separate booleans, so UID is cleared by hand before ISO14443A is set,
  // as the radios would do.
  mifare.uid = false;
  mifare.iso14443aData = true;
  mifare.mifareOne = true;
  mifare.keyNumText = "KeyB";
  mifare.mifareOneBlocks = {"2", "3"};
  mifare.format = NumberFormat::kDecimal;
  mifare.forward = false;
  mifare.keyValueText = "Enter";
  struct Case {
    const char* file;
    SetInputs inputs;
  };
  const Case cases[] = {{"window_defaults.cfg", SetInputs{}}, {"mifare_one.cfg", mifare}};
  for (const auto& c : cases) {
    // The whole text is compared, comments included, so a change in wording or line ends also
    // needs the stored files updated.
    const SetScriptFile file = SetChoicesScriptFile(c.inputs);
    EXPECT_EQ(file.text, ReadText(std::filesystem::path(TEST_DATA_DIR) / c.file)) << c.file;
  }
}

TEST(SetScriptFile, CommentsShowTheValuesSetUses) {
  SetInputs inputs;
  inputs.uid = false;
  inputs.iso14443aData = true;
  inputs.mifareOne = true;
  // 0004 is shown as 4, and 258 becomes 258 - 256 = 2.
  inputs.mifareOneBlocks = {"0004", "258"};  // block count: the low byte of 258
  inputs.startPositionText = " 0 1";         // blanks go before the number is read
  // The leading zeros do not change the value, 3. The size check at the end shows that the comment
  // holds the number read and not the 70,001 characters typed.
  inputs.lengthText = std::string(70000, '0') + "3";
  const SetScriptFile file = SetChoicesScriptFile(inputs);
  ASSERT_TRUE(file.ok) << file.message;
  EXPECT_NE(file.text.find("start block 4, block count 2,"), std::string::npos) << file.text;
  EXPECT_NE(file.text.find("// start position 1, length 3 (bytes)\n"), std::string::npos)
      << file.text;
  EXPECT_LT(file.text.size(), 1000u);
}

TEST(SetScriptFile, TypedLineEndsStayInsideTheComments) {
  SetInputs inputs;
  inputs.startPositionText = "0\nS001:E3A501";  // Set reads 0 out of it
  const SetScriptFile file = SetChoicesScriptFile(inputs);
  ASSERT_TRUE(file.ok) << file.message;
  std::string_view text = file.text;
  // If the typed line feed reached the file as it is, the S001 text after it would start a line
  // and be counted as a second command.
  EXPECT_EQ(CountScripts(text), 1u) << file.text;
}

class SaveSetChoicesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) / "save_set_choices";
    // Removing the directory first clears what an interrupted run may have left, since the listing
    // of files is compared exactly.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::filesystem::path dir;
};

TEST_F(SaveSetChoicesTest, WritesWholeFilesOrNone) {
  const std::string path = (dir / "site.cfg").string();
  EXPECT_EQ(SaveSetChoices(SetInputs{}, path),
            reader_link::Outcome::Success(SavedSetChoicesMessage(path)));
  EXPECT_EQ(ReadText(path), SetChoicesScriptFile(SetInputs{}).text);

  // A refused choice leaves the file that was there.
  SetInputs refused;
  refused.uid = false;
  refused.iso14443aData = true;
  refused.mifareOne = true;
  // An empty start block is enough for Set to refuse Mifare one, so the save fails before the
  // existing file is replaced.
  refused.mifareOneBlocks.startBlockText = "";
  EXPECT_EQ(SaveSetChoices(refused, path),
            reader_link::Outcome::Failure(reader_link::FailureKind::kBadInput,
                                          "Mifare one StartBlock error!"));
  EXPECT_EQ(ReadText(path), SetChoicesScriptFile(SetInputs{}).text);

  // Replacing a file keeps nothing of the old one, and no temporary file is left over.
  SetInputs other;
  // A different key value makes the new text differ from the old one, so the comparison can tell a
  // replaced file from an untouched one.
  other.keyValueText = "Tab";
  EXPECT_EQ(SaveSetChoices(other, path),
            reader_link::Outcome::Success(SavedSetChoicesMessage(path)));
  EXPECT_EQ(ReadText(path), SetChoicesScriptFile(other).text);
  EXPECT_EQ(Files(), std::vector<std::string>{"site.cfg"});

  // The parent directory does not exist and is not created, so the write itself fails although the
  // choices are good.
  const std::string nowhere = (dir / "missing" / "site.cfg").string();
  const auto saved = SaveSetChoices(SetInputs{}, nowhere);
  EXPECT_FALSE(saved.ok);
  // Only the start of the message is compared, because the reason after the path comes from the
  // system and can vary.
  EXPECT_EQ(saved.message.rfind("Save file failure: " + nowhere + ": ", 0), 0u);
  EXPECT_EQ(Files(), std::vector<std::string>{"site.cfg"});
}

}  // namespace
}  // namespace tavrix
