#pragma once

#include <string>

#include "card_config/set_procedure.h"
#include "reader_link/outcome.h"

namespace tavrix {

// Not ok, with Set's own message, when Set would refuse the choices; ok with no message
// otherwise.
struct SetScriptFile : reader_link::Outcome {
  std::string text;  // the *.cfg text; empty when refused
};

// The Set choices as a script file: comment lines that name the choices in words, then one
// command record and its response record per instruction Set writes between Delete Scripts
// and Start Scripts, in the same order. A load of the file (slot 1) leaves the reader holding
// exactly the scripts a Set leaves.
SetScriptFile SetChoicesScriptFile(const SetInputs& inputs);

// "Set choices saved to PATH", the message of a saved file.
std::string SavedSetChoicesMessage(const std::string& path);

// Writes the file for `inputs` to `path`, all or nothing; returns the status message: the
// saved message, Set's message for refused choices, or why the file could not be written.
reader_link::Outcome SaveSetChoices(const SetInputs& inputs, const std::string& path);

}  // namespace tavrix
