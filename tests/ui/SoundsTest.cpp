// Sounds: the embedded WAV data as stored, and a player that never holds the window too long.
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include "ui/Pictures.h"
#include "ui/SoundPlayer.h"

using namespace zokdorv;

namespace {

struct WaveHeader {
  bool valid = false;
  int format = 0, channels = 0, sampleRate = 0, byteRate = 0, blockAlign = 0, bits = 0;
  qint64 dataBytes = 0;
};

// Walks the RIFF chunks; any size that runs past the end makes the header invalid.
WaveHeader ParseWave(const QByteArray& file) {
  WaveHeader h;
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return h;
  if (qFromLittleEndian<quint32>(file.constData() + 4) != quint32(file.size() - 8)) return h;
  bool haveFormat = false;
  qint64 at = 12;
  while (at + 8 <= file.size()) {
    const QByteArray id = file.mid(at, 4);
    const qint64 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
    const char* body = file.constData() + at + 8;
    if (at + 8 + size > file.size()) return h;
    if (id == "fmt " && size >= 16) {
      h.format = qFromLittleEndian<quint16>(body);
      h.channels = qFromLittleEndian<quint16>(body + 2);
      h.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
      h.byteRate = int(qFromLittleEndian<quint32>(body + 8));
      h.blockAlign = qFromLittleEndian<quint16>(body + 12);
      h.bits = qFromLittleEndian<quint16>(body + 14);
      haveFormat = true;
    } else if (id == "data") {
      h.dataBytes = size;
      h.valid = haveFormat;
      return h;
    }
    at += 8 + size + (size & 1);
  }
  return h;
}

}  // namespace

class SoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    pictures::EnsureEmbeddedAssets();
    SoundPlayer probe;
    qInfo("audio output present: %s", probe.HasAudioOutput() ? "yes" : "no");
  }

  void embeddedSoundsAreAsStored_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("seconds");
    // The stored names, lengths and formats, written out here rather than read from the table under test.
    QTest::newRow("1 written") << 1 << "upisao.wav" << 22050 << 16 << 0.23;
    QTest::newRow("2 game over") << 2 << "Kraj.wav" << 11025 << 8 << 2.27;
    QTest::newRow("3 dice") << 3 << "kocke.wav" << 22050 << 16 << 0.22;
    QTest::newRow("4 announce") << 4 << "najava.wav" << 11025 << 8 << 0.15;
    QTest::newRow("5 hold") << 5 << "oznacio.wav" << 11025 << 8 << 0.16;
    QTest::newRow("6 hello") << 6 << "Hello.wav" << 8000 << 8 << 0.57;
  }

  void embeddedSoundsAreAsStored() {
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(double, seconds);

    const SoundInfo* info = FindSound(number);
    QVERIFY(info);
    QCOMPARE(QString::fromLatin1(info->name), name);
    QCOMPARE(info->sampleRate, rate);
    QCOMPARE(info->bitsPerSample, bits);
    QCOMPARE(info->channels, 1);
    QCOMPARE(info->seconds, seconds);

    QFile file(SoundResourcePath(*info));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const WaveHeader h = ParseWave(file.readAll());
    QVERIFY(h.valid);
    QCOMPARE(h.format, 1);  // plain PCM
    QCOMPARE(h.channels, 1);
    QCOMPARE(h.sampleRate, rate);
    QCOMPARE(h.bits, bits);
    QCOMPARE(h.blockAlign, bits / 8);
    QCOMPARE(h.byteRate, rate * bits / 8);
    const double length = double(h.dataBytes / h.blockAlign) / rate;
    QVERIFY2(std::abs(length - seconds) < 0.5 / rate + 1e-9, qPrintable(QString::number(length, 'f', 5)));
  }

  void numbersOutsideTheTableAreNotSounds() {
    for (int n : {-1, 0, 7, 255}) {
      QVERIFY(!FindSound(n));
      QCOMPARE(SoundPlayer::WaitLimitMs(n), 0);
    }
  }

  void soundsOffPlayNothing() {
    SoundPlayer player;
    player.SetEnabled(false);
    QSignalSpy started(&player, &SoundPlayer::SoundStarting);
    for (int n = 1; n <= kSoundCount; ++n) player.Play(n);
    QCOMPARE(started.count(), 0);
  }

  // Without an audio device the end of a sound is never reported; Play must still come back.
  // The bound is generous: it catches a hang, not a slow machine.
  void playReturnsAfterTheSound() {
    SoundPlayer player;
    QSignalSpy started(&player, &SoundPlayer::SoundStarting);
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7}) {
      QElapsedTimer clock;
      clock.start();
      player.Play(n);
      const qint64 took = clock.elapsed();
      QVERIFY2(took < SoundPlayer::WaitLimitMs(n) + 2000, qPrintable(QString("sound %1 took %2 ms").arg(n).arg(took)));
    }
    QCOMPARE(started.count(), 6);
    for (int i = 0; i < 6; ++i) QCOMPARE(started.at(i).at(0).toInt(), i + 1);
    player.StopAll();
  }

  // With a device: the sound is waited for, and the dice yield to a sound already playing.
  void withADeviceTheSoundIsWaitedFor() {
    SoundPlayer player;
    if (!player.HasAudioOutput()) QSKIP("no audio output on this machine");
    QTest::qWait(500);  // let the sounds load
    QSignalSpy started(&player, &SoundPlayer::SoundStarting);
    QTimer::singleShot(300, &player, [&player] { player.Play(3); });  // arrives during the fanfare
    QElapsedTimer clock;
    clock.start();
    player.Play(2);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 2000 && took <= SoundPlayer::WaitLimitMs(2) + 2000, qPrintable(QString::number(took)));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toInt(), 2);
  }
};

QTEST_MAIN(SoundsTest)
#include "SoundsTest.moc"
