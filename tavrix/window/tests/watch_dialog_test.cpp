// The "Watch reader..." dialog over the simulated reader's keyboard, offscreen.
#include "watch_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QtTest>

#include "key_watch/sim_keyboard.h"
#include "tavrix_dlg.h"
#include "ui_common/gui_test_main.h"

// Runs the real dialog twice: once with a scripted key source, so the worker thread runs, and once
// with an opener that returns no source, so no thread starts.
class WatchDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void showsEachCardAsItComesAndStops() {
    // The simulated keyboard types "12" and Enter on a virtual clock shared with the watch.
    auto clock = std::make_unique<key_watch::VirtualWatchClock>();
    // The clock moves into the dialog below, but the key source must use the same one. The pointer
    // stays good because the dialog takes the clock before it runs the opener, inside its
    // constructor, and keeps it.
    auto* clockSeen = clock.get();
    key_watch::WatchOptions options;
    options.interval = 16;
    WatchDialog dialog(
        nullptr,
        [clockSeen](const std::atomic<bool>& stop) {
          key_watch::KeyboardOpening opening;
          opening.source = std::make_unique<key_watch::SimKeySource>(
              std::vector<key_watch::KeyboardReport>{
                  {0, 0, 0x1E}, {}, {0, 0, 0x1F}, {}, {0, 0, 0x58}, {}},
              16, *clockSeen, &stop);
          return opening;
        },
        options, {}, std::move(clock));
    QVERIFY(dialog.Watching());
    // Card lines reach the text box through a queued call from the worker, so the check keeps the
    // event loop turning until one arrives. Interval 16 shows as 1.6 ms.
    QTRY_COMPARE(dialog.Lines(), QStringLiteral("card 1: 12<Enter>  pauses: shortest 1.6 ms, "
                                                "median 1.6 ms, key interval 1.6 ms"));
    for (auto* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Copy")) button->click();
    }
    QCOMPARE(QApplication::clipboard()->text(), dialog.Lines());
    // The dialog stays in the build tree to be looked at.
    QVERIFY(dialog.grab().save(QStringLiteral(WATCH_DIALOG_PNG)));
    dialog.Stop();
    // Stop only raises the flag; this text comes once the worker has ended and its queued Finished
    // has run.
    QTRY_COMPARE(dialog.StatusText(), QStringLiteral("1 card seen."));
    QVERIFY(!dialog.Watching());
  }

  void saysWhyWhenTheReaderHasNoKeyboardYouMayRead() {
    WatchDialog dialog(
        nullptr,
        [](const std::atomic<bool>&) {
          key_watch::KeyboardOpening opening;
          opening.failure = key_watch::KeyboardFailure::kNoAccess;
          opening.node = "/dev/input/event7";
          return opening;
        },
        {}, {}, std::make_unique<key_watch::VirtualWatchClock>());
    // No wait is needed: without a source the constructor itself shows the failure.
    QVERIFY(!dialog.Watching());
    QCOMPARE(dialog.StatusText(),
             QStringLiteral("No access to the reader's keyboard interface /dev/input/event7."));
    QVERIFY(dialog.Lines().startsWith(QStringLiteral("fix: install the package's udev rules")));
  }
};

int main(int argc, char** argv) {
  return ui_common::RunGuiTest<WatchDialogTest>(argc, argv);
}

#include "watch_dialog_test.moc"
