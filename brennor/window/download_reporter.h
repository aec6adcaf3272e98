#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "brennor_window_model/updater_window.h"

namespace brennor_window {

// Carries the download worker's reports to the window as queued signals. It is called on the
// worker thread and must outlive every emit: the window owns it and the model joins the
// worker before it goes. It never touches a widget.
class DownloadReporter final : public QObject, public WorkerMailbox {
  Q_OBJECT
 public:
  void PostStatus(std::string message) override { emit Status(QString::fromStdString(message)); }
  void PostProgressRange(int maximum) override { emit ProgressRange(maximum); }
  void PostProgressPosition(int position) override { emit ProgressPosition(position); }
  void PostFinished(bool succeeded) override { emit Finished(succeeded); }

 signals:
  void Status(const QString& message);
  void ProgressRange(int maximum);
  void ProgressPosition(int position);
  void Finished(bool succeeded);
};

}  // namespace brennor_window
