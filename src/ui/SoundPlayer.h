// The six game sounds, embedded as WAV data and played to the end before returning.
#pragma once

#include <QObject>

#include <array>

class QSoundEffect;

namespace zokdorv {

struct SoundInfo {
  int number;           // 1..6, as the game asks for it
  const char* name;     // the name stored with the sound
  int sampleRate;       // Hz
  int bitsPerSample;
  int channels;
  double seconds;       // length as stored
};

inline constexpr int kSoundCount = 6;
// 1 a field is written, 2 game over, 3 dice thrown, 4 announcement, 5 die held or released,
// 6 the network game begins.
const std::array<SoundInfo, kSoundCount>& SoundTable();
// The sound numbered n, or nullptr when there is none.
const SoundInfo* FindSound(int n);
// The resource path of a sound, e.g. ":/sounds/kocke.wav".
QString SoundResourcePath(const SoundInfo& sound);

class SoundPlayer : public QObject {
  Q_OBJECT
 public:
  // A device that never reports the end of a sound holds the window no longer than this beyond its length.
  static constexpr int kWaitMarginMs = 200;

  explicit SoundPlayer(QObject* parent = nullptr);
  ~SoundPlayer() override;

  // The "Sound" check mark.
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsEnabled() const { return enabled_; }

  // Whether the machine has an audio output; without one nothing is played.
  bool HasAudioOutput() const { return hasOutput_; }

  // PlaySound(n): with sounds on, lets pending events run once, then plays sound n and returns when it
  // has finished (at most its length plus kWaitMarginMs). Sound 3 yields to a sound already playing.
  // Numbers outside 1..6 are ignored.
  void Play(int n);

  // StopSounds: stops sounds 1 to 6, in that order.
  void StopAll();

  // The longest Play(n) waits, in milliseconds.
  static int WaitLimitMs(int n);

 signals:
  // Sound n passed the switches and starts now (also on a machine without audio output).
  void SoundStarting(int n);

 private:
  std::array<QSoundEffect*, kSoundCount> effects_{};
  bool enabled_ = true;
  bool hasOutput_ = false;
  int playing_ = 0;  // the sound being waited for, 0 when none
};

}  // namespace zokdorv
