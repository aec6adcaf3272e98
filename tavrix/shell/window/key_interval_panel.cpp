// The key interval: its box, SetTime, and the box's rule when the focus leaves it.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dlg_support.h"
#include "reader_actions/key_interval.h"
#include "tavrix_dlg.h"

namespace tavrix {

// The returned row has no parent yet; the caller must add it to a layout, which then takes
// ownership.
QHBoxLayout* CTavrixDlg::BuildIntervalRow() {
  m_interval = AddDigitsEdit(kIdInterval, 40);
  m_setTime = AddButton(kIdSetTime, "SetTime");
  auto* intervalRow = new QHBoxLayout;
  UseUnits(intervalRow, kNoMargins);
  intervalRow->addStretch(1);
  auto* intervalLabel = MakeCaption("Keys time interval(Unit:100uS)", m_interval);
  for (QWidget* w : {static_cast<QWidget*>(intervalLabel), static_cast<QWidget*>(m_interval)}) {
    w->setToolTip(QStringLiteral(
        "Pause the reader makes between two typed keys, in steps of 100 µs (16 = 1.6 ms, "
        "at most 255 = 25.5 ms). SetTime writes it into the reader."));
  }
  intervalRow->addWidget(intervalLabel);
  intervalRow->addWidget(m_interval);
  intervalRow->addWidget(m_setTime);
  // eventFilter turns a focus loss here into OnKillFocusInterval, except when a popup takes the
  // focus; the destructor removes this filter first.
  m_interval->installEventFilter(this);
  connect(m_setTime, &QAbstractButton::clicked, this, &CTavrixDlg::OnSetTime);
  return intervalRow;
}

void CTavrixDlg::OnKillFocusInterval() {
  // Without a value from ClampIntervalText the box keeps its text as typed.
  if (const auto clamped = ClampIntervalText(ToText(m_interval->text()))) {
    m_interval->setText(QString::fromStdString(*clamped));
  }
}

// Passes on the box's text as it stands, with the reader chosen in the reader box, and shows the
// resulting message.
void CTavrixDlg::OnSetTime() {
  BusyCursor busy;
  ShowStatus(SetKeyInterval(Access(), ToText(m_interval->text())).message);
}

}  // namespace tavrix
