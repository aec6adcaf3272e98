#include "reader_link/trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "reader_link/reader_frame.h"
#include "reader_sim/sim_backend.h"

namespace reader_link {
namespace {

TEST(Trace, OneLinePerReportAndWait) {
  reader_sim::SimBackend sim;
  sim.AddReader();
  std::ostringstream out;
  auto backend = MakeTracingBackend(sim, out);
  RecordingSleeper recorder;
  auto sleeper = MakeTracingSleeper(recorder, out);
  sleeper->SleepMs(500);
  auto device = backend->Open(backend->Enumerate().at(0).path, nullptr);
  ASSERT_TRUE(device);
  ASSERT_TRUE(SendNamedCommand(*device, cmd::kReadParameters, {}));
  std::string zeros;
  for (int i = 0; i < 59; ++i) zeros += " 00";
  std::string zeros56;
  for (int i = 0; i < 56; ++i) zeros56 += " 00";
  EXPECT_EQ(out.str(), "~ wait 500\n> 00 00 04 00 E1 E5" + zeros +
                           "\n< 00 00 07 00 E1 10 00 00 F6" + zeros56 + "\n");
  EXPECT_EQ(recorder.waits, (std::vector<std::uint32_t>{500}));
}

}  // namespace
}  // namespace reader_link
