// The Configure and Output groups: their controls and layout (their rules live in the model).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dlg_support.h"
#include "tavrix_dlg.h"
#include "ui_common/dialog_layout.h"

namespace tavrix_window {
namespace {

// A gap that grows first and only up to its maximum.
class BoundedGap final : public QSpacerItem {
 public:
  // The size hint is zero, so the gap asks for no room in a tight window; the Expanding policy
  // lets it take width when there is some to spare.
  explicit BoundedGap(int maximum)
      : QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), m_maximum(maximum) {}
  // Only the width is capped. The base class would report an unbounded width for an Expanding
  // spacer, and the layout would then keep feeding the gap; the height stays whatever the base
  // class allows.
  QSize maximumSize() const override { return {m_maximum, QSpacerItem::maximumSize().height()}; }

 private:
  // In pixels: the caller converts from dialog units before passing it in.
  int m_maximum;
};

}  // namespace

// Works from the inside out: controls first, then their boxes, then the shared widths, and last
// the rows that need those widths. Captions and CardType boxes are collected along the way, so a
// box added here must be built before the measuring loops to line up with the others. The group is
// returned without a parent, for the caller to place.
QGroupBox* CTavrixDlg::BuildConfigureGroup() {
  const ui_common::DialogUnits& du = m_units;
  QHBoxLayout* intervalRow = BuildIntervalRow();

  // Operations
  m_uid = AddRadio(kIdUid, "UID");
  m_iso14443aData = AddRadio(kIdIso14443aData, "ISO14443A_Data");
  m_iso14443bData = AddRadio(kIdIso14443bData, "ISO14443B_Data");
  m_iso15693Data = AddRadio(kIdIso15693Data, "ISO15693_Data");
  m_emvCardNumber = AddRadio(kIdEmvCardNumber, "EMV Card Number");

  // Labels of one column share a width so the StartBlock and BlockNum boxes line up.
  std::vector<QLabel*> firstColumnLabels;
  std::vector<QLabel*> secondColumnLabels;
  // Gives a box its grid with the usual group margins; the grid belongs to the box from its
  // construction.
  auto grid = [&](QGroupBox* box) {
    auto* g = new QGridLayout(box);
    UseUnits(g, kGroupMargins);
    return g;
  };
  // Four boxes share these captions: a listener places each by its card's name.
  auto blockRow = [&](QGridLayout* g, int row, QComboBox* start, QLineEdit* count,
                      const char* card) {
    // Columns 0 to 3 are taken by caption, box, caption, box. Any grid passed in must leave these
    // free in the given row.
    auto* startLabel = MakeCaption("StartBlock:", start);
    auto* countLabel = MakeCaption("BlockNum:", count);
    // Named after MakeCaption has run, so that the name with the card in it is the one that
    // stands, such as "SRIX StartBlock".
    start->setAccessibleName(QStringLiteral("%1 StartBlock").arg(QLatin1String(card)));
    count->setAccessibleName(QStringLiteral("%1 BlockNum").arg(QLatin1String(card)));
    // Only recorded here: the common width is not known until the last row has been built.
    firstColumnLabels.push_back(startLabel);
    secondColumnLabels.push_back(countLabel);
    g->addWidget(startLabel, row, 0);
    g->addWidget(start, row, 1);
    g->addWidget(countLabel, row, 2);
    g->addWidget(count, row, 3);
  };
  // A box holding one StartBlock and one BlockNum.
  auto blockBox = [&](const char* title, int startId, QComboBox*& start, int countId,
                      QLineEdit*& count) {
    // The pointers come in by reference, so these two lines fill the dialog's own members. They
    // must precede blockRow, which uses both controls at once.
    start = AddDropDown(startId, 48);
    count = AddDigitsEdit(countId, 47);
    QGroupBox* box = MakeGroup(title);
    QGridLayout* g = grid(box);
    blockRow(g, 0, start, count, title);
    // Column 4 is empty and takes the spare width, which keeps the four columns before it together
    // at the left.
    g->setColumnStretch(4, 1);
    return box;
  };
  // Kept in order of creation for the common width below. The ISO14443A box has to be the first,
  // as the operations column measures the front one.
  std::vector<QGroupBox*> cardTypeBoxes;
  auto cardTypeBox = [&](std::initializer_list<QWidget*> radios) {
    auto* box = MakeGroup("CardType");
    auto* column = new QVBoxLayout(box);
    UseUnits(column, kGroupMargins);
    for (QWidget* r : radios) column->addWidget(r);
    // Holds the radios at the top when the box is taller than they need.
    column->addStretch(1);
    cardTypeBoxes.push_back(box);
    return box;
  };
  auto familyRow = [&](QGroupBox* family) {
    auto* row = new QHBoxLayout(family);
    UseUnits(row, {3, 0, 3, 2});
    return row;
  };

  // ISO14443A
  m_mifareOne = AddRadio(kIdMifareOne, "MifareOne");
  m_ultralight = AddRadio(kIdUltralight, "Ultralight");
  m_keyNum = AddDropDown(kIdKeyNum, 48);
  m_keyData = AddCapsEdit(kIdKeyData);
  m_keyData->setFixedWidth(du.X(71));
  m_mifareStartBlock = AddDropDown(kIdMifareStartBlock, 48);
  m_mifareBlockNum = AddDigitsEdit(kIdMifareBlockNum, 47);
  m_skipKeyBlock = AddControl(kIdSkipKeyBlock, new QCheckBox(QStringLiteral("Skip key block")));
  m_skipKeyBlock->setToolTip(QStringLiteral(
      "Leave out each sector's last block (it holds the keys) and read one block further "
      "instead."));
  auto* mifareGroup = MakeGroup("MifareOne");
  QGridLayout* mifareGrid = grid(mifareGroup);
  auto* keyNumLabel = MakeCaption("KeyNum:", m_keyNum);
  auto* keyDataLabel = MakeCaption("KeyData:", m_keyData);
  firstColumnLabels.push_back(keyNumLabel);
  secondColumnLabels.push_back(keyDataLabel);
  mifareGrid->addWidget(keyNumLabel, 0, 0);
  mifareGrid->addWidget(m_keyNum, 0, 1);
  mifareGrid->addWidget(keyDataLabel, 0, 2);
  // Spans columns 3 and 4, the second of which holds the Skip key block box in the row below, so
  // the key's width need not fit in the BlockNum column alone.
  mifareGrid->addWidget(m_keyData, 0, 3, 1, 2);
  blockRow(mifareGrid, 1, m_mifareStartBlock, m_mifareBlockNum, "MifareOne");
  mifareGrid->addWidget(m_skipKeyBlock, 1, 4);
  // Column 4 is in use in this grid, so the spare width goes to column 5 instead.
  mifareGrid->setColumnStretch(5, 1);

  QGroupBox* ultralightGroup =
      blockBox("Ultralight", kIdUltralightStartBlock, m_ultralightStartBlock, kIdUltralightBlockNum,
               m_ultralightBlockNum);

  auto* isoAGroup = MakeGroup("ISO14443A");
  QHBoxLayout* isoARow = familyRow(isoAGroup);
  auto* isoACardColumn = new QVBoxLayout;
  UseUnits(isoACardColumn, kNoMargins);
  isoACardColumn->addWidget(cardTypeBox({m_mifareOne, m_ultralight}));
  // The MifareOne and Ultralight boxes together are taller than the CardType box; the stretch
  // takes the difference so that the box keeps its own height at the top.
  isoACardColumn->addStretch(1);
  auto* isoABoxes = new QVBoxLayout;
  UseUnits(isoABoxes, kNoMargins);
  // Comes after UseUnits so that the zero is the spacing that stays.
  isoABoxes->setSpacing(0);
  isoABoxes->addWidget(mifareGroup);
  isoABoxes->addWidget(ultralightGroup);
  isoARow->addLayout(isoACardColumn);
  isoARow->addLayout(isoABoxes, 1);

  // ISO14443B
  m_srix = AddRadio(kIdSrix, "SRIX");
  QGroupBox* srixGroup =
      blockBox("SRIX", kIdSrixStartBlock, m_srixStartBlock, kIdSrixBlockNum, m_srixBlockNum);
  auto* isoBGroup = MakeGroup("ISO14443B");
  QHBoxLayout* isoBRow = familyRow(isoBGroup);
  isoBRow->addWidget(cardTypeBox({m_srix}));
  isoBRow->addWidget(srixGroup, 1);

  // ISO15693: no card type, its boxes aligned with the others' (the room of a CardType box
  // and of a group's frame and margin).
  m_iso15693StartBlock = AddDropDown(kIdIso15693StartBlock, 48);
  m_iso15693BlockNum = AddDigitsEdit(kIdIso15693BlockNum, 47);
  auto* iso15693Group = MakeGroup("ISO15693");
  QHBoxLayout* iso15693Row = familyRow(iso15693Group);
  // Made without a parent because the row needs its indent first, and that depends on the CardType
  // width worked out below.
  auto* iso15693Grid = new QGridLayout;
  UseUnits(iso15693Grid, kNoMargins);
  blockRow(iso15693Grid, 0, m_iso15693StartBlock, m_iso15693BlockNum, "ISO15693");
  iso15693Grid->setColumnStretch(4, 1);

  // Two passes: find the widest caption of each column, then fix them all to it. Captions of 58
  // and 66 pixels both become 66. This has to follow the last blockRow call, or a later caption
  // would keep its own width.
  int firstWidth = 0;
  int secondWidth = 0;
  for (QLabel* l : firstColumnLabels) firstWidth = std::max(firstWidth, l->sizeHint().width());
  for (QLabel* l : secondColumnLabels) secondWidth = std::max(secondWidth, l->sizeHint().width());
  for (QLabel* l : firstColumnLabels) l->setFixedWidth(firstWidth);
  for (QLabel* l : secondColumnLabels) l->setFixedWidth(secondWidth);
  // A least width, not a set one: a box that needs more, through a longer caption or a larger
  // font, widens them all.
  int cardTypeWidth = du.X(59);
  for (QGroupBox* box : cardTypeBoxes)
    cardTypeWidth = std::max(cardTypeWidth, box->sizeHint().width());
  for (QGroupBox* box : cardTypeBoxes) box->setFixedWidth(cardTypeWidth);
  // Rebuilds the distance from a family's left margin to the first caption in the SRIX box:
  // CardType box, gap, frame, inner margin. At the least width that is about 59 + 3 + 4 = 66 units
  // plus the frame. A change to one of those widths or margins must be repeated here.
  iso15693Row->addSpacing(cardTypeWidth + du.X(kColumnGap) + srixGroup->contentsMargins().left() +
                          du.X(kGroupMargins.left()));
  iso15693Row->addLayout(iso15693Grid, 1);

  auto* families = new QVBoxLayout;
  UseUnits(families, kNoMargins);
  families->addWidget(isoAGroup);
  families->addWidget(isoBGroup);
  families->addWidget(iso15693Group);

  // The operation radios stand beside the ISO14443A box, the first level with MifareOne.
  auto* operations = new QVBoxLayout;
  UseUnits(operations, kNoMargins);
  operations->setSpacing(du.Y(3));
  operations->addSpacing(isoAGroup->contentsMargins().top() + du.Y(kGroupMargins.top()) +
                         cardTypeBoxes.front()->contentsMargins().top() +
                         du.Y(kGroupMargins.top()));
  for (QWidget* w : {m_uid, m_iso14443aData, m_iso14443bData, m_iso15693Data, m_emvCardNumber})
    operations->addWidget(w);
  operations->addStretch(1);

  auto* cardRow = new QHBoxLayout;
  UseUnits(cardRow, kNoMargins);
  cardRow->addLayout(operations);
  // A wider window widens no card box and parts no radio from its box: the boxes take the
  // little room the window has beyond the controls' needs, up to this, and the rest goes to
  // their right.
  cardRow->addSpacerItem(new BoundedGap(du.X(kMaxRadioGap)));
  // The index means the gap just added, so this must run before the families are appended. At 1000
  // to 1 the gap gets nearly all the spare width until it is full: with a maximum of 24 pixels and
  // 200 to spare, it takes 24 and the last stretch about 176.
  cardRow->setStretch(cardRow->count() - 1, 1000);
  cardRow->addLayout(families);
  cardRow->addStretch(1);

  auto* configureGroup = MakeGroup("Configure");
  auto* configureColumn = new QVBoxLayout(configureGroup);
  UseUnits(configureColumn, {4, 0, 3, 2});
  configureColumn->addLayout(intervalRow);
  configureColumn->addLayout(cardRow);
  // SetTime stands in the column of the other groups' right-hand buttons.
  intervalRow->setContentsMargins(0, 0, du.X(kGroupMargins.right()) - du.X(3), 0);

  // Radio groups: the keyboard moves within a group and Tab stops once in it.
  MakeClickGroup({m_uid, m_iso14443aData, m_iso14443bData, m_iso15693Data, m_emvCardNumber});
  // Each family is its own group, so the arrows stay within it: Down on Ultralight gives (1 + 1) %
  // 2 = 0, back to MifareOne, and not SRIX.
  MakeClickGroup({m_mifareOne, m_ultralight});
  // A group of one still turns off Qt's exclusivity and manages the Tab stop. An arrow key finds
  // no other radio and is swallowed, so the focus stays put.
  MakeClickGroup({m_srix});
  return configureGroup;
}

// Returns a layout rather than a box because Set stands outside the Output frame. The widgets get
// their parent when the caller installs the layout in a window.
QLayout* CTavrixDlg::BuildOutputAndSet() {
  const ui_common::DialogUnits& du = m_units;
  m_decimal = AddRadio(kIdDecimal, "Decimal");
  m_hexadecimal = AddRadio(kIdHexadecimal, "Hexadecimal");
  m_ascii = AddRadio(kIdAscii, "ASCII");
  m_forward = AddRadio(kIdForward, "Forward ");
  m_reverse = AddRadio(kIdReverse, "Reverse ");
  m_capital = AddRadio(kIdCapital, "Capital");
  m_small = AddRadio(kIdSmall, "Small");
  m_startPosition = AddDigitsEdit(kIdStartPosition, 30);
  m_length = AddDigitsEdit(kIdLength, 30);
  m_bit = AddControl(kIdBit, new QCheckBox(QStringLiteral("Bit")));
  m_keyValue = AddDropDown(kIdKeyValue, 48);
  m_set = AddButton(kIdSet, "Set");
  // Fixed keeps the button at its natural width; Preferred lets it grow as tall as the Output
  // group beside it, which a push button does not do by default.
  m_set->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  auto* formats = new QVBoxLayout;
  UseUnits(formats, kNoMargins);
  // With the equal stretch after the radios, this centres them vertically.
  formats->addStretch(1);
  for (QWidget* w : {m_decimal, m_hexadecimal, m_ascii}) formats->addWidget(w);
  formats->addStretch(1);
  auto* orderGroup = MakeGroup("Order");
  auto* orderColumn = new QVBoxLayout(orderGroup);
  UseUnits(orderColumn, kGroupMargins);
  orderColumn->addWidget(m_forward);
  orderColumn->addWidget(m_reverse);
  auto* letterGroup = MakeGroup("Letter");
  auto* letterColumn = new QVBoxLayout(letterGroup);
  UseUnits(letterColumn, kGroupMargins);
  letterColumn->addWidget(m_capital);
  letterColumn->addWidget(m_small);
  // A frame without a title around both groups, so it is made directly and not through MakeGroup,
  // which takes a caption.
  auto* orderAndLetter = new QGroupBox;
  auto* orderAndLetterRow = new QHBoxLayout(orderAndLetter);
  UseUnits(orderAndLetterRow, {4, 2, 4, 3});
  orderAndLetterRow->addWidget(orderGroup);
  orderAndLetterRow->addWidget(letterGroup);
  auto* outputFields = new QGridLayout;
  UseUnits(outputFields, kNoMargins);
  auto* startPositionLabel = MakeCaption("StartPosition:", m_startPosition);
  auto* lengthLabel = MakeCaption("Length:", m_length);
  auto* keyValueLabel = MakeCaption("Key Value:", m_keyValue);
  // The caption and its field share one text, so the tip shows over either.
  const auto tip = [](std::initializer_list<QWidget*> widgets, const QString& text) {
    for (QWidget* w : widgets) w->setToolTip(text);
  };
  tip({startPositionLabel, m_startPosition},
      QStringLiteral("First byte of the data to type, counted from 0 (a bit with Bit checked)."));
  // For example, StartPosition 2 and Length 4 mean bytes 2 to 5.
  tip({lengthLabel, m_length},
      QStringLiteral("How many bytes to type from StartPosition (bits with Bit checked)."));
  tip({m_bit}, QStringLiteral("Count StartPosition and Length in bits of the UID instead of "
                              "bytes (UID only)."));
  tip({keyValueLabel, m_keyValue},
      QStringLiteral("Key the reader types after the data: none, Enter, Tab or Space."));
  outputFields->addWidget(startPositionLabel, 0, 0, Qt::AlignRight);
  outputFields->addWidget(m_startPosition, 0, 1);
  outputFields->addWidget(m_bit, 0, 2);
  outputFields->addWidget(lengthLabel, 1, 0, Qt::AlignRight);
  outputFields->addWidget(m_length, 1, 1);
  outputFields->addWidget(keyValueLabel, 2, 0, Qt::AlignRight);
  // Runs on under the Bit box, so the drop-down does not widen the column of the two short number
  // boxes.
  outputFields->addWidget(m_keyValue, 2, 1, 1, 2);
  auto* outputGroup = MakeGroup("Output");
  auto* outputRow = new QHBoxLayout(outputGroup);
  UseUnits(outputRow, {10, 0, 5, 3});
  outputRow->setSpacing(du.X(8));
  outputRow->addLayout(formats);
  outputRow->addWidget(orderAndLetter);
  outputRow->addLayout(outputFields);
  outputRow->addStretch(1);
  auto* outputAndSet = new QHBoxLayout;
  UseUnits(outputAndSet, kNoMargins);
  outputAndSet->setSpacing(du.X(10));
  // The group takes all the spare width of the row, and the stretch inside it keeps its contents
  // at the left.
  outputAndSet->addWidget(outputGroup, 1);
  outputAndSet->addWidget(m_set);
  // Set stands in the column of the other groups' right-hand buttons.
  outputAndSet->addSpacing(GroupRightEdge(outputGroup));

  // The order listed is the order the arrows follow, with wrapping: Down on ASCII gives (2 + 1) %
  // 3 = 0, Decimal.
  MakeClickGroup({m_decimal, m_hexadecimal, m_ascii});
  MakeClickGroup({m_forward, m_reverse});
  // Order and Letter share a frame but are separate groups, so Tab stops once in each.
  MakeClickGroup({m_capital, m_small});
  return outputAndSet;
}

}  // namespace tavrix_window
