#include "ui/SoundPlayer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "net/Inbox.h"
#include "ui/Pictures.h"

namespace zokdorv {

namespace {

const std::array<SoundInfo, kSoundCount> kSounds{{
    {1, "upisao.wav", 22050, 16, 1, 0.23},
    {2, "Kraj.wav", 11025, 8, 1, 2.27},
    {3, "kocke.wav", 22050, 16, 1, 0.22},
    {4, "najava.wav", 11025, 8, 1, 0.15},
    {5, "oznacio.wav", 11025, 8, 1, 0.16},
    {6, "Hello.wav", 8000, 8, 1, 0.57},
}};

constexpr int kDiceSound = 3;

}  // namespace

const std::array<SoundInfo, kSoundCount>& SoundTable() { return kSounds; }

const SoundInfo* FindSound(int n) {
  if (n < 1 || n > kSoundCount) return nullptr;
  return &kSounds[static_cast<std::size_t>(n - 1)];
}

QString SoundResourcePath(const SoundInfo& sound) {
  return QStringLiteral(":/sounds/") + QLatin1String(sound.name);
}

int SoundPlayer::WaitLimitMs(int n) {
  const SoundInfo* sound = FindSound(n);
  if (!sound) return 0;
  return static_cast<int>(std::lround(sound->seconds * 1000)) + kWaitMarginMs;
}

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {
  pictures::EnsureEmbeddedAssets();
  hasOutput_ = !QMediaDevices::audioOutputs().isEmpty();
  if (!hasOutput_) return;
  // Loaded now, so the first sound of a game starts at once.
  for (const SoundInfo& sound : kSounds) {
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl(QStringLiteral("qrc") + SoundResourcePath(sound)));
    effects_[static_cast<std::size_t>(sound.number - 1)] = effect;
  }
}

SoundPlayer::~SoundPlayer() { StopAll(); }

void SoundPlayer::Play(int n) {
  if (!enabled_ || !FindSound(n)) return;
  // A sound holds the window inside whatever played it: received events wait their turn.
  const net::EventNesting::Scope nested;
  QCoreApplication::processEvents();
  // The dice may land while another sound plays (a remote throw arrives meanwhile): do not cut it off.
  if (n == kDiceSound && playing_ != 0) return;
  emit SoundStarting(n);
  QSoundEffect* effect = effects_[static_cast<std::size_t>(n - 1)];
  if (!effect || effect->status() == QSoundEffect::Error) return;

  // Another sound may still be playing further up the stack; the new one replaces it.
  for (QSoundEffect* other : effects_)
    if (other && other != effect && other->isPlaying()) other->stop();

  const int outer = playing_;
  playing_ = n;
  QEventLoop wait;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
  connect(effect, &QSoundEffect::playingChanged, &wait, [&] {
    if (!effect->isPlaying()) wait.quit();
  });
  connect(effect, &QSoundEffect::statusChanged, &wait, [&] {
    if (effect->status() == QSoundEffect::Error) wait.quit();
  });
  effect->play();
  deadline.start(WaitLimitMs(n));
  // The window does not react to the user while a sound plays; other events still run.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  playing_ = outer;
}

void SoundPlayer::StopAll() {
  for (QSoundEffect* effect : effects_)
    if (effect) effect->stop();
}

}  // namespace zokdorv
