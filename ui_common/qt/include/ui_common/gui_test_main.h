#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <QtTest>

namespace ui_common {

inline QtMessageHandler g_previousMessageHandler = nullptr;

// The offscreen platform reports what it cannot do for a window (sizing, raising, grabbing the
// keyboard for a popup); that is no fault of the window, and nothing else is hidden.
inline void FilterOffscreenNoise(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support "))) return;
  if (g_previousMessageHandler != nullptr) g_previousMessageHandler(type, context, message);
}

// Runs a Qt Test object on the offscreen platform when no other is set, so the binary also
// runs by hand without a display, with a fixed font.
template <class Test>
int RunGuiTest(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // One font on every machine, so sizes in pixels and dialog units are the same everywhere.
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  g_previousMessageHandler = qInstallMessageHandler(FilterOffscreenNoise);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace ui_common
