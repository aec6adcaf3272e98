// The Configure and Output groups: what Set reads from them and the rules that keep the choices
// consistent.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "card_config/set_procedure.h"
#include "dlg_support.h"
#include "tavrix_dlg.h"

namespace tavrix {
QString CTavrixDlg::FactoryKeyText() {
  return QString::fromStdString(SetInputs{}.keyDataText);
}

SetInputs CTavrixDlg::ReadSetInputs() const {
  SetInputs in;
  in.uid = m_uid->isChecked();
  in.emvCardNumber = m_emvCardNumber->isChecked();
  in.iso14443aData = m_iso14443aData->isChecked();
  in.iso14443bData = m_iso14443bData->isChecked();
  in.iso15693Data = m_iso15693Data->isChecked();
  in.mifareOne = m_mifareOne->isChecked();
  in.ultralight = m_ultralight->isChecked();
  in.srixSelected = m_srix->isChecked();
  in.keyNumText = ToText(m_keyNum->currentText());
  in.keyDataText = ToText(m_keyData->text());
  in.mifareOneBlocks = {ToText(m_mifareStartBlock->currentText()),
                        ToText(m_mifareBlockNum->text())};
  in.ultralightBlocks = {ToText(m_ultralightStartBlock->currentText()),
                         ToText(m_ultralightBlockNum->text())};
  in.srixBlocks = {ToText(m_srixStartBlock->currentText()), ToText(m_srixBlockNum->text())};
  in.iso15693Blocks = {ToText(m_iso15693StartBlock->currentText()),
                       ToText(m_iso15693BlockNum->text())};
  in.skipKeyBlock = m_skipKeyBlock->isChecked();
  in.startPositionText = ToText(m_startPosition->text());
  in.lengthText = ToText(m_length->text());
  in.keyValueText = ToText(m_keyValue->currentText());
  in.format = m_decimal->isChecked()       ? NumberFormat::kDecimal
              : m_hexadecimal->isChecked() ? NumberFormat::kHexadecimal
                                           : NumberFormat::kAscii;
  in.forward = m_forward->isChecked();
  in.capital = m_capital->isChecked();
  in.bitMode = m_bit->isChecked();
  return in;
}

void CTavrixDlg::OnSet() {
  BusyCursor busy;
  ShowStatus(RunSetProcedure(Access(), ReadSetInputs()));
}

// Click rules of the card-data panel: each operation enables exactly the controls of its row
// and checks or clears only what its row names.
struct CTavrixDlg::OperationRule {
  bool cardTypes;     // MifareOne and Ultralight radios (checking MifareOne when enabled)
  bool mifareOneSet;  // KeyNum, KeyData, StartBlock, BlockNum, Skip key block
  bool srix;          // the SRIX radio and its set (checking SRIX when enabled)
  bool iso15693Set;   // StartBlock, BlockNum of ISO15693
  bool bit;           // Bit is always cleared; enabled for UID only
  bool forceAscii;    // EMV types the card number as text
};

void CTavrixDlg::ApplyOperationRule(const OperationRule& rule) {
  SetEnabled({m_mifareOne, m_ultralight}, rule.cardTypes);
  if (rule.cardTypes) {
    m_mifareOne->setChecked(true);
    m_ultralight->setChecked(false);
  }
  SetEnabled({m_keyNum, m_keyData, m_mifareStartBlock, m_mifareBlockNum, m_skipKeyBlock},
             rule.mifareOneSet);
  SetEnabled({m_ultralightStartBlock, m_ultralightBlockNum}, false);
  m_srix->setEnabled(rule.srix);
  if (rule.srix) m_srix->setChecked(true);
  SetEnabled({m_srixStartBlock, m_srixBlockNum}, rule.srix);
  SetEnabled({m_iso15693StartBlock, m_iso15693BlockNum}, rule.iso15693Set);
  m_bit->setChecked(false);
  m_bit->setEnabled(rule.bit);
  if (rule.forceAscii) {
    m_decimal->setChecked(false);
    m_hexadecimal->setChecked(false);
    SetEnabled({m_decimal, m_hexadecimal}, false);
    m_ascii->setChecked(true);
  } else {
    SetEnabled({m_decimal, m_hexadecimal, m_ascii}, true);
  }
}

void CTavrixDlg::OnUid() {
  ApplyOperationRule({false, false, false, false, true, false});
}
void CTavrixDlg::OnIso14443aData() {
  ApplyOperationRule({true, true, false, false, false, false});
}
void CTavrixDlg::OnIso14443bData() {
  ApplyOperationRule({false, false, true, false, false, false});
}
void CTavrixDlg::OnIso15693Data() {
  ApplyOperationRule({false, false, false, true, false, false});
}
void CTavrixDlg::OnEmvCardNumber() {
  ApplyOperationRule({false, false, false, false, false, true});
}

void CTavrixDlg::OnMifareOne() {
  SetEnabled({m_keyNum, m_keyData, m_mifareStartBlock, m_mifareBlockNum, m_skipKeyBlock}, true);
  SetEnabled({m_ultralightStartBlock, m_ultralightBlockNum}, false);
}

void CTavrixDlg::OnUltralight() {
  SetEnabled({m_keyNum, m_keyData, m_mifareStartBlock, m_mifareBlockNum, m_skipKeyBlock}, false);
  SetEnabled({m_ultralightStartBlock, m_ultralightBlockNum}, true);
}

void CTavrixDlg::OnDecimalOrAscii() {
  SetEnabled({m_forward, m_reverse}, true);
  SetEnabled({m_capital, m_small}, false);
}

void CTavrixDlg::OnHexadecimal() {
  SetEnabled({m_forward, m_reverse}, true);
  SetEnabled({m_capital, m_small}, true);
}

void CTavrixDlg::ClampFieldText(QLineEdit* field, int limit) {
  const QString text = field->text();
  if (text.size() <= limit) return;
  // setText drops the undo history, so the cut cannot be undone; it leaves the caret at the end.
  field->setText(text.right(limit));
}

}  // namespace tavrix
