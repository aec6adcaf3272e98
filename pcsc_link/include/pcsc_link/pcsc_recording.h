#pragma once

#include <memory>

#include "pcsc_link/pcsc_client.h"
#include "reader_link/recording.h"

namespace pcsc_link {

// The PC/SC calls of a run into its recording (the program's own thread), and back out of it:
// a replayed client answers from the recording and stops the run at the first call that
// differs from the recorded one.
std::unique_ptr<PcscClient> MakeRecordingPcscClient(std::unique_ptr<PcscClient> inner,
                                                    reader_link::Recorder& recorder);
std::unique_ptr<PcscClient> MakeReplayPcscClient(reader_link::Replay& replay);

}  // namespace pcsc_link
