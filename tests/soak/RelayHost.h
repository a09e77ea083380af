// The relay program run for the soak's Game Server games on 127.0.0.1, behind the fault proxy:
// its directory names the proxy, and it can be stopped and started again on its port.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "soak/RelayFaults.h"

namespace zokdorv::soak {

class RelayHost {
 public:
  explicit RelayHost(QString program) : program_(std::move(program)) {}
  ~RelayHost() { Stop(); }

  // Starts the relay (on its earlier port after the first start); an error text on failure.
  QString Start();
  void Stop();
  bool Running() const { return process_ && process_->state() == QProcess::Running; }
  RelayFaults& Faults() { return *faults_; }
  QString DirectoryHost() const { return QStringLiteral("127.0.0.1:%1").arg(faults_->Port()); }
  QString LogTail() const;

 private:
  QString program_;
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<RelayFaults> faults_;
  quint16 port_ = 0;
};

}  // namespace zokdorv::soak
