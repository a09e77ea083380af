// zokdorv_soak: plays randomized networked games on 127.0.0.1 and checks after each that every
// machine ended with the same game. Every failure names its seed; --seed S plays that game again.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "soak/RelayHost.h"
#include "soak/SoakGame.h"
#include "soak/SoakOptions.h"
#include "ui/MessageBox.h"

using namespace zokdorv;
using namespace zokdorv::soak;

namespace {

// Stays stderr unless main points it at stdout (with --verbose) or at a copy of the original
// standard output; if that copy cannot be made, the soak's lines keep going to stderr.
FILE* report = stderr;

// A line of /proc/self/status in MB: "VmRSS" resident now, "VmHWM" its peak so far.
double StatusMb(const QByteArray& key) {
  // The file holds values in kB, so "VmRSS:   204800 kB" gives 204800 / 1024 = 200.0 MB. An
  // unreadable file or a missing key gives 0, and a zero baseline turns the memory check off.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// One per transport: its game and failure counts, its wall time, and the process's peak resident
// memory when its last game ended.
struct Tally {
  int games = 0, failures = 0;
  qint64 ms = 0;
  double peakRssMb = 0;
};

// Rebuilds the command line for one game. It drops every option that sets games, seed or
// transport, in both its "--games 5" form (the value is skipped too) and its "--games=5" form, so
// the given seed and transport replace them. Example: "--games 50 --verbose --transport=both"
// keeps only "--verbose". Index 0, the program name, is skipped.
QString ReplayHint(const char* transport, std::uint32_t seed, const QStringList& arguments) {
  QStringList kept;
  for (qsizetype k = 1; k < arguments.size(); ++k) {
    const QString& a = arguments[k];
    const bool valued = a == QLatin1String("--games") || a == QLatin1String("--first-seed") ||
                        a == QLatin1String("--seed") || a == QLatin1String("--transport");
    if (valued) {
      ++k;
      continue;
    }
    if (a.startsWith(QLatin1String("--games=")) || a.startsWith(QLatin1String("--first-seed=")) ||
        a.startsWith(QLatin1String("--seed=")) || a.startsWith(QLatin1String("--transport=")))
      continue;
    kept << a;
  }
  return QStringLiteral("zokdorv_soak --transport %1 --seed %2 %3").arg(QLatin1String(transport)).arg(seed).arg(kept.join(QLatin1Char(' ')));
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, since the platform is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SoakOptions o;
  if (const QString error = o.Parse(app.arguments()); !error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    // A help request comes back as the help text, which holds "Usage:", and exits with 0; any
    // other parse error exits with 2.
    return error.contains(QLatin1String("Usage:")) ? 0 : 2;
  }
  // The windows print their play's lines on standard output; the soak's own lines go to its
  // standard output as given, and theirs nowhere unless --verbose.
  if (!o.verbose) {
    // The original standard output is saved before fd 1 is pointed at /dev/null. The windows then
    // print into nothing, while the report writes to the saved copy. If either descriptor fails,
    // nothing is redirected.
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
      report = fdopen(saved, "w");
    }
  } else {
    report = stdout;
  }
  // The windows' own warnings (the offscreen platform's among them) would bury the soak's lines.
  if (!o.verbose) qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // A question box would wait for a hand that never comes.
  SetXPBoxHook([](const QString&, const QString&, int) { return XPResult::Yes; });
  SetInputBoxHook([](const QString&, const QString&) { return QStringLiteral("Soak"); });

  if (o.gameServer && o.relayPath.isEmpty()) o.relayPath = QStringLiteral(ZOKDORV_RELAY_PATH);
  std::unique_ptr<RelayHost> relay;
  if (o.gameServer) {
    relay = std::make_unique<RelayHost>(o.relayPath);
    if (const QString e = relay->Start(); !e.isEmpty()) {
      std::fprintf(report, "soak: %s\n", qPrintable(e));
      return 2;
    }
  }

  // A replay plays exactly one game of each chosen transport.
  const int games = o.onlySeed ? 1 : o.games;
  int failedGames = 0;
  for (const char* transport : {"direct", "gameserver"}) {
    const bool direct = transport[0] == 'd';
    if ((direct && !o.direct) || (!direct && !o.gameServer)) continue;
    Tally t;
    double baselineMb = 0;
    // The memory baseline is the resident size after game max(3, games/10): after game 5 of 50, or
    // after game 3 of 20. Before that game the baseline is 0 and nothing is checked. With fewer
    // games than that, memory is never checked.
    const int warmUp = std::max(3, games / 10);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < games; ++k) {
      // Unsigned addition, so seeds past the largest uint32 wrap to 0.
      const std::uint32_t seed = o.onlySeed ? *o.onlySeed : o.firstSeed + static_cast<std::uint32_t>(k);
      GameResult r = direct ? PlayDirectGame(seed, o) : PlayGameServerGame(seed, o, *relay);
      const double rss = StatusMb("VmRSS");
      // VmHWM is the whole process's peak, so the second transport's figure includes the first's
      // games.
      t.peakRssMb = StatusMb("VmHWM");
      if (k + 1 == warmUp) baselineMb = rss;
      // A memory breach is added to this game's failures, so it counts as a failed game and gets a
      // replay hint.
      if (baselineMb > 0 && rss > baselineMb + o.rssGrowthLimitMb)
        r.failures << QStringLiteral("memory bounded: resident %1 MB, %2 MB after %3 games").arg(rss, 0, 'f', 0).arg(baselineMb, 0, 'f', 0).arg(warmUp);
      ++t.games;
      if (!r.failures.isEmpty()) {
        ++t.failures;
        for (const QString& f : r.failures)
          std::fprintf(report, "FAIL %s seed=%u [%s] %s\n", transport, seed, qPrintable(r.scenario), qPrintable(f));
        for (const QString& line : r.traces) std::fprintf(report, "  %s\n", qPrintable(line));
        std::fprintf(report, "  replay: %s\n", qPrintable(ReplayHint(transport, seed, app.arguments())));
      } else if (o.verbose) {
        std::fprintf(report, "ok %s seed=%u writes=%d %lld ms [%s]\n", transport, seed, r.writes,
                     static_cast<long long>(r.ms), qPrintable(r.scenario));
      }
      // Flushed after every game, so each line appears as its game ends even when the stream is
      // buffered.
      std::fflush(report);
    }
    t.ms = clock.elapsed();
    failedGames += t.failures;
    std::fprintf(report, "soak %s: games=%d failures=%d time=%.1fs games_per_minute=%.1f peak_rss_mb=%.0f\n",
                 transport, t.games, t.failures, t.ms / 1000.0, t.ms > 0 ? t.games * 60000.0 / t.ms : 0.0, t.peakRssMb);
    std::fflush(report);
  }
  SetXPBoxHook({});
  SetInputBoxHook({});
  // 0 when every game passed, 1 when any game failed; setup errors returned 2 earlier.
  return failedGames == 0 ? 0 : 1;
}
