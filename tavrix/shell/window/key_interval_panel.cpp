// The key interval: its box, SetTime, and the box's rule when the focus leaves it.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dlg_support.h"
#include "reader_actions/key_interval.h"
#include "tavrix_dlg.h"

namespace tavrix {

QHBoxLayout* CTavrixDlg::BuildIntervalRow() {
  m_interval = AddDigitsEdit(kIdInterval, 40);
  m_setTime = AddButton(kIdSetTime, "SetTime");
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addStretch(1);
  intervalRow->addWidget(MakeLabel("Keys time interval(Unit:100uS)"));
  intervalRow->addWidget(m_interval);
  intervalRow->addWidget(m_setTime);
  m_interval->installEventFilter(this);
  connect(m_setTime, &QAbstractButton::clicked, this, &CTavrixDlg::OnSetTime);
  return intervalRow;
}

void CTavrixDlg::OnKillFocusInterval() {
  if (const auto clamped = ClampIntervalText(ToText(m_interval->text()))) {
    m_interval->setText(QString::fromStdString(*clamped));
  }
}

void CTavrixDlg::OnSetTime() {
  BusyCursor busy;
  ShowStatus(SetKeyInterval(Access(), ToText(m_interval->text())));
}

}  // namespace tavrix
