// The key interval: its box and SetTime.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dlg_support.h"
#include "tavrix_dlg.h"

namespace tavrix_window {

// The leading stretch pushes caption, box and button to the right end. BuildConfigureGroup places
// the row and sets its margins.
QHBoxLayout* CTavrixDlg::BuildIntervalRow() {
  m_interval = AddDigitsEdit(kIdInterval, 40);
  m_setTime = AddButton(kIdSetTime, "SetTime");
  auto* intervalRow = new QHBoxLayout;
  UseUnits(intervalRow, kNoMargins);
  intervalRow->addStretch(1);
  auto* intervalLabel = MakeCaption("Keys time interval(Unit:100uS)", m_interval);
  // The casts give the braced list a single element type; a QLabel* and a QLineEdit* together
  // would not deduce one.
  for (QWidget* w : {static_cast<QWidget*>(intervalLabel), static_cast<QWidget*>(m_interval)}) {
    w->setToolTip(QStringLiteral(
        "Pause the reader makes between two typed keys, in steps of 100 µs (16 = 1.6 ms, "
        "at most 255 = 25.5 ms). SetTime writes it into the reader."));
  }
  intervalRow->addWidget(intervalLabel);
  intervalRow->addWidget(m_interval);
  intervalRow->addWidget(m_setTime);
  // The dialog sees the box's events before the box does.
  m_interval->installEventFilter(this);
  return intervalRow;
}

}  // namespace tavrix_window
