#include "download_reporter.h"

#include <algorithm>

namespace brennor_window {

void DownloadReporter::OnStatus(std::string_view message) {
  emit Status(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

void DownloadReporter::OnProgressRange(std::uint32_t maximum) {
  // An image shorter than one block has no blocks to count; a range of 0..0 would turn the
  // bar into a busy indicator, so it runs 0..1 instead and fills at the first write.
  m_maximum = std::max<std::uint32_t>(maximum, 1);
  m_step = std::max<std::uint32_t>(m_maximum / kShownSteps, 1);
  m_lastSent = -1;
  // The largest image has 131,072 blocks, well inside the bar's int range.
  emit ProgressRange(static_cast<int>(m_maximum));
}

void DownloadReporter::OnProgressPosition(std::uint32_t position) {
  // The last block may be partial and the finish step counts one more: show a full bar.
  const std::uint32_t shown = std::min(position, m_maximum);
  const bool atEnd = shown == 0 || shown == m_maximum;
  const bool moved = m_lastSent < 0 || shown < m_lastSent || shown >= m_lastSent + m_step;
  if (shown == m_lastSent || !(atEnd || moved)) return;
  m_lastSent = shown;
  emit ProgressPosition(static_cast<int>(shown));
}

}  // namespace brennor_window
