// The Test Command group: the command's preview (Header, Xor) and Send.
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dlg_support.h"
#include "reader_actions/test_command.h"
#include "tavrix_dlg.h"

namespace tavrix {

// Lays out the boxes for one test command and handles it in two steps that share only the CMD
// text. The preview step fills the two read-only boxes from that text. The send step reads the
// text again and does not use the previewed values, so a stale preview cannot change what goes
// out. Both steps report through the status line and use the widget members set here, so the group
// has to be built before either runs.
QGroupBox* CTavrixDlg::BuildTestCommandGroup() {
  m_header = AddCapsEdit(kIdHeader);
  m_header->setReadOnly(true);
  m_header->setFixedWidth(m_units.X(40));
  m_cmd = AddCapsEdit(kIdCmd);
  m_xor = AddCapsEdit(kIdXor);
  m_xor->setReadOnly(true);
  m_xor->setFixedWidth(m_units.X(40));
  m_response = AddCapsEdit(kIdResponse);
  m_send = AddButton(kIdSend, "Send");
  m_send->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* testGroup = MakeGroup("Test Command");
  auto* testGrid = new QGridLayout(testGroup);
  testGrid->addWidget(MakeLabel("Header"), 0, 0);
  testGrid->addWidget(m_header, 0, 1);
  testGrid->addWidget(MakeLabel("CMD"), 0, 2);
  testGrid->addWidget(m_cmd, 0, 3);
  testGrid->addWidget(MakeLabel("Xor"), 0, 4);
  testGrid->addWidget(m_xor, 0, 5);
  testGrid->addWidget(MakeLabel("Response"), 1, 0);
  testGrid->addWidget(m_response, 1, 1, 1, 5);
  testGrid->addWidget(m_send, 0, 6, 2, 1);
  testGrid->setColumnStretch(3, 1);
  m_cmd->installEventFilter(this);
  connect(m_send, &QAbstractButton::clicked, this, &CTavrixDlg::OnSend);
  return testGroup;
}

void CTavrixDlg::OnKillFocusCmd() {
  const CmdPreview preview = PreviewCommand(ToText(m_cmd->text()));
  // A refused text leaves the previous Header and Xor in place, and the focus goes back to CMD for
  // correction.
  if (!preview.ok) {
    ShowStatus(std::string(kMsgCmdLengthErr));
    m_cmd->setFocus();
    return;
  }
  // Clears a length error left by an earlier attempt.
  ShowStatus({});
  m_header->setText(QString::fromStdString(preview.header));
  m_xor->setText(QString::fromStdString(preview.xorText));
}

void CTavrixDlg::OnSend() {
  BusyCursor busy;
  const SendResult result = SendTestCommand(Access(), ToText(m_cmd->text()));
  // Without a response text the box keeps the last answer, while the status line still tells this
  // attempt's outcome.
  if (result.responseText) m_response->setText(QString::fromStdString(*result.responseText));
  ShowStatus(result.message);
}

}  // namespace tavrix
