#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace ui_common_win32 {

// What a window model asks of the system's file dialog.
struct FileDialogRequest {
  std::string filter;            // "name|pattern|name|pattern|", as the window models write it
  std::string defaultExtension;  // added to a name typed without one
  std::string title;             // empty: the system's own
  bool save = false;             // a Save dialog: the folder must exist, replacing is asked
  bool readOnly = false;         // an Open dialog's "Open as read-only", checked
  bool hideReadOnly = false;     // ... or that box not shown at all
};

// The model's filter as the file dialog takes it: NUL-separated, ending in two NULs.
std::wstring DialogFilter(const std::string& filter);

// Shows the system's file dialog owned by `owner` and returns the chosen file's full path as
// UTF-8 (the form every file function here takes), or nothing when the user cancelled. A
// name that does not exist is returned from an Open dialog too: opening it reports it.
std::optional<std::string> ChooseWithFileDialog(HWND owner, const FileDialogRequest& request);

}  // namespace ui_common_win32
