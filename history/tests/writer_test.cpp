/*
 * Runs a Writer against files in a temporary folder, with a callback that collects its warnings. A
 * file that cannot be used gives one warning however many rows follow, rows sent by several
 * threads at once are all kept, and an empty path turns writing off without a warning. Kept rows
 * are counted by reading them back through Database, not taken from the Writer's silence.
 */
#include "history/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace history {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this case's own (a cross build's cases share one temporary folder).
fs::path Temp() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(::testing::TempDir()) /
                          (std::string("writer_") + test->test_suite_name() + '.' + test->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

Row FlashRow(std::string location) {
  Row row;
  row.time = UtcNow();
  row.program = "brennor-cli";
  row.version = "1.8.0";
  row.action = Action::kFlash;
  row.readerLocation = std::move(location);
  row.imageSize = 4096;
  row.imageSha256 = std::string(64, 'b');
  row.signatureState = "none";
  row.ok = true;
  return row;
}

TEST(HistoryWriter, AFileThatCannotTakeRowsIsNamedOnceAndNothingThrows) {
  const fs::path path = Temp() / "history.sqlite3";
  // 4096 bytes of 'x' lack SQLite's file header, so the file cannot be opened as a database. The
  // temporary stream closes at the end of the statement, which puts the bytes in place before the
  // Writer sees the path.
  std::ofstream(path) << std::string(4096, 'x');
  std::vector<std::string> warnings;
  Writer writer(path, [&warnings](const std::string& text) { warnings.push_back(text); });
  for (int i = 0; i < 3; ++i) writer.Write(FlashRow("1-2"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(path.string()), std::string::npos) << warnings[0];
}

TEST(HistoryWriter, ThreadsWritingAtOnceLoseNoRow) {
  const fs::path path = Temp() / "history.sqlite3";
  std::vector<std::string> warnings;
  {
    // The inner block ends the Writer's life before the file is opened again, so the 16 rows
    // counted below come from the file.
    Writer writer(path, [&warnings](const std::string& text) { warnings.push_back(text); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&writer, t] { writer.Write(FlashRow("sim-" + std::to_string(t))); });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_TRUE(warnings.empty());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, {}, db).ok);
  std::vector<Row> rows;
  ASSERT_TRUE(db->Read({}, rows).ok);
  EXPECT_EQ(rows.size(), 16u);
}

TEST(HistoryWriter, WithoutAPathNothingIsWritten) {
  std::vector<std::string> warnings;
  Writer writer({}, [&warnings](const std::string& text) { warnings.push_back(text); });
  writer.Write(FlashRow("1-2"));
  EXPECT_FALSE(writer.enabled());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(fs::is_empty(Temp()));
}

}  // namespace
}  // namespace history
