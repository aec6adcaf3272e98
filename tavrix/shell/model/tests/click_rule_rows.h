/*
 * Holds the expected results of clicks as plain data, so that different views can be held to the
 * same rules. A test brings its panel to the start state, performs a row's clicks in order and
 * then looks at the controls the row lists. Rows do not build on each other, so each needs that
 * fresh start. A control that a row leaves out is not covered by it.
 */
#pragma once

// The panel's click rules as rows: the clicks from the start state, then which controls are
// checked, unchecked, enabled and disabled. The model's test and every view's test run them.
#include <vector>

#include "shell_model/control_ids.h"

namespace tavrix {

// The rows fill these members by position, and five of them have the same type. Swapping two lists
// still compiles but changes what is expected. An empty list means that nothing is checked for
// that state.
struct ClickRuleRow {
  const char* name;
  std::vector<int> clicks, checked, unchecked, enabled, disabled;
};

// Many rows show that disabling a control does not clear it. In the first, EMV checks ASCII and
// disables Decimal and Hexadecimal; UID then enables both, yet ASCII stays checked. ASCII forced
// by EMV leaves Capital and Small enabled, while a click on ASCII disables them. Going back to
// ISO14443A does reset the card type, so Ultralight gives way to MifareOne.
inline const ClickRuleRow kClickRuleRows[] = {
    {"EMV forces ASCII; UID enables the formats again",
     {kIdEmvCardNumber, kIdUid},
     {kIdUid, kIdAscii},
     {kIdEmvCardNumber, kIdDecimal, kIdHexadecimal, kIdBit},
     {kIdDecimal, kIdHexadecimal, kIdAscii, kIdBit},
     {}},
    {"EMV keeps the letter radios as they were",
     {kIdEmvCardNumber},
     {kIdEmvCardNumber, kIdAscii, kIdCapital},
     {kIdUid, kIdDecimal, kIdHexadecimal},
     {kIdAscii, kIdCapital, kIdSmall},
     {kIdDecimal, kIdHexadecimal, kIdBit}},
    {"ISO14443A, Ultralight, ISO14443A selects MifareOne again",
     {kIdIso14443aData, kIdUltralight, kIdIso14443aData},
     {kIdIso14443aData, kIdMifareOne},
     {kIdUid, kIdUltralight},
     {kIdMifareOne, kIdUltralight, kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum,
      kIdSkipKeyBlock},
     {kIdUltralightStartBlock, kIdUltralightBlockNum, kIdBit, kIdSrix}},
    {"Ultralight swaps the enabled box",
     {kIdIso14443aData, kIdUltralight},
     {kIdUltralight},
     {kIdMifareOne},
     {kIdUltralightStartBlock, kIdUltralightBlockNum},
     {kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum, kIdSkipKeyBlock}},
    {"MifareOne after Ultralight swaps the enabled box back",
     {kIdIso14443aData, kIdUltralight, kIdMifareOne},
     {kIdMifareOne},
     {kIdUltralight},
     {kIdKeyNum, kIdKeyData, kIdMifareStartBlock, kIdMifareBlockNum, kIdSkipKeyBlock},
     {kIdUltralightStartBlock, kIdUltralightBlockNum}},
    {"Decimal disables the letter radios, keeping their state",
     {kIdDecimal},
     {kIdDecimal, kIdCapital},
     {kIdHexadecimal, kIdSmall},
     {kIdForward, kIdReverse},
     {kIdCapital, kIdSmall}},
    {"ASCII disables the letter radios, keeping their state",
     {kIdAscii},
     {kIdAscii, kIdCapital},
     {kIdHexadecimal, kIdSmall},
     {kIdForward, kIdReverse},
     {kIdCapital, kIdSmall}},
    {"Hexadecimal enables them again",
     {kIdAscii, kIdHexadecimal},
     {kIdHexadecimal},
     {kIdAscii},
     {kIdCapital, kIdSmall},
     {}},
    {"UID leaves SRIX checked, only disabled",
     {kIdIso14443bData, kIdUid},
     {kIdUid, kIdSrix},
     {kIdIso14443bData},
     {kIdBit},
     {kIdSrix, kIdSrixStartBlock, kIdSrixBlockNum}},
    {"ISO15693 leaves the card types checked, only disabled",
     {kIdIso14443aData, kIdIso15693Data},
     {kIdMifareOne},
     {kIdIso14443aData},
     {kIdIso15693StartBlock, kIdIso15693BlockNum},
     {kIdMifareOne, kIdUltralight, kIdKeyData, kIdSrix}},
    {"ISO15693 leaves Ultralight checked",
     {kIdIso14443aData, kIdUltralight, kIdIso15693Data},
     {kIdIso15693Data, kIdUltralight},
     {kIdMifareOne},
     {kIdIso15693StartBlock, kIdIso15693BlockNum},
     {kIdMifareOne, kIdUltralight, kIdUltralightStartBlock, kIdUltralightBlockNum}},
    {"EMV leaves Ultralight and SRIX checked",
     {kIdIso14443aData, kIdUltralight, kIdIso14443bData, kIdEmvCardNumber},
     {kIdEmvCardNumber, kIdUltralight, kIdSrix},
     {kIdMifareOne, kIdIso14443bData},
     {},
     {kIdUltralight, kIdSrix, kIdUltralightStartBlock, kIdSrixStartBlock}},
    {"Clicking the checked slot radio keeps it checked",
     {kIdScriptsRadio, kIdScriptsRadio},
     {kIdScriptsRadio},
     {kIdSecondScriptsRadio},
     {kIdOpenConfig, kIdLoadConfig},
     {kIdOpenConfigSecond, kIdLoadConfigSecond}},
};

}  // namespace tavrix
