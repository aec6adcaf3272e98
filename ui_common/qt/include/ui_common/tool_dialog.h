#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/gather.h"
#include "reader_link/accepted_ids.h"
#include "reader_link/device_table.h"
#include "ui_common/history_view.h"
#include "ui_common/plug_follower.h"

class QComboBox;
class QIcon;
class QContextMenuEvent;
class QFont;
class QLabel;

namespace ui_common {
class StatusLine;
}

namespace ui_common {

// System command id of the About entry.
inline constexpr int kIdmAboutBox = 0x10;

// Sizes taken from the window's font, so a layout drawn in dialog units keeps its proportions
// at any font size: a horizontal unit is a quarter of the average character width, a vertical
// one an eighth of the character height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const { return (units * averageWidth_ + 2) / 4; }
  int Y(int units) const { return (units * height_ + 4) / 8; }

 private:
  int averageWidth_ = 6;
  int height_ = 13;
};

// An editable box whose typed text reaches the procedures exactly as typed. Qt's default
// completer would finish a prefix case-insensitively ("E" becomes "Enter", a prefix of a reader
// name selects that row) and, while it is set, leaving the box picks the item matching the text
// in any case; without it only an exact, case-sensitive match selects an item. Enter adds no
// item, so the item index stays the table row.
void MakeTypedTextBox(QComboBox* box);

// The About box of both programs: the program's icon, its name, one line about it, and a
// default button that closes the box.
class AboutBox : public QDialog {
  Q_OBJECT
 public:
  AboutBox(QWidget* parent, const QString& title, const QIcon& icon, const QString& name,
           const QString& line, const QString& buttonText);
};

// What both main windows share: controls found by their ids, the one status line, and the
// About entry (the system menu on Windows, the window's context menu elsewhere). The context
// menu lists the window's own actions (QWidget::addAction) above the About entry.
class ToolDialog : public QDialog {
  Q_OBJECT
 public:
  // The control with that id, or nullptr.
  QWidget* Control(int id) const;
  QString StatusText() const;
  // Shows the About box for the About entry's command; public so tests reach it directly.
  void OnSysCommand(int id);

  // The window's menu (its actions, then About) at a point of the screen; the menu keys open it
  // below the focused control.
  void ShowWindowMenu(QPoint globalPos);
  void ShowWindowMenuAtFocus();

  // The "Diagnose..." entry: the doctor's report in a read-only dialog with a Copy button.
  void OnDiagnose();
  std::string DiagnosisReport();
  // Where the report's facts come from (the system's probe unless a test sets another).
  void SetDiagnosticsProbe(std::unique_ptr<diagnostics::SystemProbe> probe);
  // Where device changes come from (the system's monitor unless a test sets another), and the
  // wait for a burst of them to settle (a Qt timer unless a test gives its own).
  void SetDeviceMonitor(std::unique_ptr<DeviceMonitor> monitor,
                        std::unique_ptr<SettleTimer> settle = nullptr);

  // Adds "History..." to the window's actions: the History dialog of what `load` reads when
  // it opens (the chosen reader's rows).
  void InstallHistoryEntry(std::function<HistoryView()> load);
  void OnHistory();

 protected:
  // `profile`: the program's readers and what its doctor checks; it outlives the window.
  ToolDialog(const reader_link::ProgramProfile& profile, QString aboutMenuText, QWidget* parent,
             Qt::WindowFlags flags = {});

  template <class Widget>
  Widget* AddControl(int id, Widget* widget) {
    m_controls[id] = widget;
    return widget;
  }
  void SetStatusLine(StatusLine* status) { m_status = status; }
  void ShowStatus(const std::string& message);
  // Appends the separator and the About entry to the system menu where the platform has one;
  // F1 shows the About box on every platform.
  void InstallAboutEntry();
  virtual std::unique_ptr<QDialog> MakeAboutBox() = 0;
  virtual reader_link::HidBackend& Backend() = 0;
  // The PC/SC facts for the doctor when the program uses PC/SC.
  virtual std::optional<diagnostics::PcscFacts> DiagnosisPcsc() { return std::nullopt; }
  // Adds "Diagnose..." to the window's actions and follows device plugs from now on.
  void InstallDiagnoseAndPlugFollowing();
  // A device was added or removed and no action runs: the window's Refresh, quietly.
  virtual void OnDevicesChanged() = 0;
  // While an action runs, device changes wait for its end.
  void SetPlugBusy(bool busy);

  void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

 private:
  const reader_link::ProgramProfile& m_profile;
  QString m_aboutMenuText;
  std::map<int, QWidget*> m_controls;
  StatusLine* m_status = nullptr;
  std::unique_ptr<diagnostics::SystemProbe> m_probe;
  std::unique_ptr<DeviceMonitor> m_monitor;
  std::unique_ptr<PlugFollower> m_follower;
  bool m_plugBusy = false;
  std::function<HistoryView()> m_loadHistory;
};

}  // namespace ui_common
