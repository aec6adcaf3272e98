#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "brennor/isp_protocol.h"

namespace brennor_window {

// Carries the download worker's reports to the window as queued signals. It is called on the
// worker thread and must outlive every emit: the window owns it and joins the worker before
// destroying it. It never touches a widget.
class DownloadReporter final : public QObject, public brennor::DownloadObserver {
  Q_OBJECT
 public:
  // Positions are sent only when the bar would move by about a thousandth of its length (or
  // reach either end): a 4 MiB image has 131,072 blocks, far more steps than the bar has
  // pixels, and one queued event per block floods the window when it lags.
  static constexpr std::uint32_t kShownSteps = 1000;

  // Called on the window thread before each worker starts.
  void Reset() { m_stop = false; }
  // Asked by the window when it must go away before the worker ends.
  void RequestStop() { m_stop = true; }

  void OnStatus(std::string_view message) override;
  void OnProgressRange(std::uint32_t maximum) override;
  void OnProgressPosition(std::uint32_t position) override;
  bool StopRequested() override { return m_stop; }

  // Emitted by the worker as its last act, with whether the image was written to the end.
  void NotifyFinished(bool succeeded) { emit Finished(succeeded); }

 signals:
  void Status(const QString& message);
  void ProgressRange(int maximum);
  void ProgressPosition(int position);
  void Finished(bool succeeded);

 private:
  std::atomic<bool> m_stop{false};
  // Worker-thread state of the current download.
  std::uint32_t m_maximum = 1;
  std::uint32_t m_step = 1;
  std::int64_t m_lastSent = -1;
};

}  // namespace brennor_window
