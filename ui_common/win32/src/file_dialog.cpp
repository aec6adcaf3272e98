/*
 * Wraps the system's Open and Save dialogs, taking a request in UTF-8 and returning the chosen
 * path in UTF-8. The converted strings stay in locals because the dialog structure holds only
 * pointers to them.
 */
#include "ui_common_win32/file_dialog.h"

#include <commdlg.h>

#include <iterator>

#include "ui_common_win32/control_view.h"

namespace ui_common_win32 {

std::wstring DialogFilter(const std::string& filter) {
  std::wstring wide = Widen(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  // The closing bar already gave one NUL and this adds the second: "Text|*.txt|" becomes Text,
  // NUL, *.txt, NUL, NUL.
  wide.push_back(L'\0');
  return wide;
}

std::optional<std::string> ChooseWithFileDialog(HWND owner, const FileDialogRequest& request) {
  // Room for long paths: the dialog cuts nothing it has room for.
  wchar_t name[MAX_PATH * 4] = {};
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring extension = Widen(request.defaultExtension);
  const std::wstring title = Widen(request.title);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  dialog.nMaxFile = static_cast<DWORD>(std::size(name));
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // OFN_NOCHANGEDIR leaves the process's current directory alone, so relative paths keep their
  // meaning.
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (request.save) {
    dialog.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  } else {
    if (request.readOnly) dialog.Flags |= OFN_READONLY;
    if (request.hideReadOnly) dialog.Flags |= OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  }
  return Narrow(name);
}

}  // namespace ui_common_win32
