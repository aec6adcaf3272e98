// The Test Command group: the command's preview (Header, Xor) and Send.
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dlg_support.h"
#include "tavrix_dlg.h"
#include "ui_common/read_only_box.h"

namespace tavrix_window {

QGroupBox* CTavrixDlg::BuildTestCommandGroup() {
  m_header = AddCapsEdit(kIdHeader);
  // Header and Xor stay focusable but take no typing; the model fills them from CMD.
  ui_common::MakeReadOnlyBox(m_header);
  m_header->setToolTip(
      QStringLiteral("Start of the frame sent: its length and a zero byte, worked out from CMD."));
  m_header->setFixedWidth(m_units.X(40));
  m_cmd = AddCapsEdit(kIdCmd);
  m_cmd->setToolTip(QStringLiteral(
      "Command code and its data as hex digits (blanks allowed, at most 60 bytes). Send "
      "sends it to the reader; the answer appears under Response."));
  m_xor = AddCapsEdit(kIdXor);
  ui_common::MakeReadOnlyBox(m_xor);
  m_xor->setToolTip(QStringLiteral("Check byte of the frame sent, worked out from CMD."));
  m_xor->setFixedWidth(m_units.X(40));
  m_response = AddCapsEdit(kIdResponse);
  m_send = AddButton(kIdSend, "Send");
  // The vertical policy lets the button grow to the height of the two rows it spans; a push
  // button's default policy would keep it at one.
  m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* testGroup = MakeGroup("Test Command");
  auto* testGrid = new QGridLayout(testGroup);
  UseUnits(testGrid, kGroupMargins);
  testGrid->addWidget(MakeCaption("Header", m_header), 0, 0);
  testGrid->addWidget(m_header, 0, 1);
  testGrid->addWidget(MakeCaption("CMD", m_cmd), 0, 2);
  testGrid->addWidget(m_cmd, 0, 3);
  testGrid->addWidget(MakeCaption("Xor", m_xor), 0, 4);
  testGrid->addWidget(m_xor, 0, 5);
  testGrid->addWidget(MakeCaption("Response", m_response), 1, 0);
  testGrid->addWidget(m_response, 1, 1, 1, 5);
  testGrid->addWidget(m_send, 0, 6, 2, 1);
  // Column 3 holds CMD and takes the spare width; Response widens with it because it spans columns
  // 1 to 5.
  testGrid->setColumnStretch(3, 1);
  // The dialog's eventFilter sees CMD lose the focus and has the model work out the preview; the
  // destructor removes the filter again.
  m_cmd->installEventFilter(this);
  return testGroup;
}

}  // namespace tavrix_window
