// Starting and stopping the soak's relay.
#include "soak/RelayHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

namespace zokdorv::soak {

// Returns the empty text when the relay is already running or has just started, else an error
// text. The proxy is made at the first start with relay port 0 and seed 1, and its real relay port
// is set once the relay reports where it listens.
QString RelayHost::Start() {
  if (Running()) return {};
  if (!faults_) faults_ = std::make_unique<RelayFaults>(0, 1, RelayFaults::Faults{});
  process_ = std::make_unique<QProcess>();
  // The relay ends with the soak, also when the soak is killed.
  process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // Appended, so the log covers every restart of one host. LogTail reads from it.
  process_->setStandardErrorFile(dir_.filePath(QStringLiteral("relay.log")), QIODevice::Append);
  // One address plays every seat here, so the relay's shares per address are off.
  process_->start(program_, {QStringLiteral("--port"), QString::number(port_), QStringLiteral("--store"),
                             dir_.filePath(QStringLiteral("relay.sqlite")), QStringLiteral("--public-host"),
                             DirectoryHost(), QStringLiteral("--log-level"), QStringLiteral("warn"),
                             QStringLiteral("--max-connections-per-address"), QStringLiteral("0"),
                             QStringLiteral("--max-games-per-address"), QStringLiteral("0"),
                             QStringLiteral("--max-matching-per-address"), QStringLiteral("0"),
                             QStringLiteral("--requests-per-address"), QStringLiteral("0"),
                             QStringLiteral("--join-refusals-per-address"), QStringLiteral("0")});
  if (!process_->waitForStarted(10000)) return QStringLiteral("relay did not start: ") + process_->errorString();
  // The relay's stdout is read for up to 10 s until it names its port or the process stops. That
  // port becomes port_, which the next start passes again with --port.
  static const QRegularExpression line(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  QByteArray output;
  const bool named = QTest::qWaitFor([&] {
    output += process_->readAllStandardOutput();
    return line.match(QString::fromLatin1(output)).hasMatch() || process_->state() != QProcess::Running;
  }, 10000);
  const QRegularExpressionMatch m = line.match(QString::fromLatin1(output));
  if (!named || !m.hasMatch()) return QStringLiteral("relay did not listen: ") + LogTail();
  port_ = static_cast<quint16>(m.captured(1).toUInt());
  // From here on the proxy forwards to the relay's port.
  faults_->SetRelayPort(port_);
  return {};
}

// The relay gets 5 s to end after terminate before it is killed. Resetting process_ makes Running
// false.
void RelayHost::Stop() {
  if (!process_) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished(5000);
  }
  process_.reset();
}

// The last 600 bytes of relay.log, or the empty text when the file cannot be opened.
QString RelayHost::LogTail() const {
  QFile file(dir_.filePath(QStringLiteral("relay.log")));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().right(600)) : QString();
}

}  // namespace zokdorv::soak
