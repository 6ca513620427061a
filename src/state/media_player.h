#pragma once

#include <QObject>
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "state/listening.h"

// The player's play states, with the numbers the play-state handling compares against.
enum PlayState : int {
    Undefined = 0,
    Stopped = 1,
    Paused = 2,
    Playing = 3,
    ScanForward = 4,
    ScanReverse = 5,
    Buffering = 6,
    Waiting = 7,
    MediaEnded = 8,
    Transitioning = 9,
    Ready = 10,
    Reconnecting = 11,
    Last = 12,
};

// "MM:SS" (minutes zero-padded), or "H:MM:SS" from one hour on; fractions of a second are dropped
// and anything negative or not finite counts as zero.
inline std::string FormatClock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const auto total = static_cast<long long>(std::floor(seconds));
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    char text[40];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    return text;
}

// The media player as the program sees it: a URL that starts playback when written, a play state
// reported through PlayStateChange, and the operations of its sub-objects. One real implementation
// (libmpv) and a fake in the tests.
class MediaPlayer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual std::string URL() const = 0;
    // Loads a local path or an http/https address and starts playing it; any text is accepted.
    virtual void setURL(const std::string& url) = 0;
    virtual int playState() const = 0;
    // Opens `url` paused at `seconds`, as setURL, pause and a seek there would: until the seek
    // has landed the position answered is `seconds`, and Seeked follows its landing. `length`
    // (negative when unknown) is what the caller knows of the medium's; a player that holds the
    // medium unopened until it has to play answers it meanwhile.
    virtual void cue(const std::string& url, double seconds, double length) = 0;

    // controls
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual std::string currentPositionString() const = 0;
    // Seconds into the current medium; negative when nothing is playing or paused.
    virtual double currentPosition() const = 0;
    // Moves a playing or paused medium to `seconds`, clamped to [0, mediaLength()]: the end
    // finishes it. Refused (false) with nothing open or when the medium has no length, such as a
    // live stream. Seeked follows once the player is there; a paused medium stays paused.
    virtual bool seek(double seconds) = 0;

    // settings: 0 left channel only, 50 both, 100 right channel only
    virtual void setBalance(int balance) = 0;
    // Applied in the player, never to the system volume; each holds for the playing medium at
    // once, without a gap, and for every later one.
    virtual void setReplayGain(const ReplayGainSetting& setting) = 0;
    virtual void setEqualiser(const Equalisation& equalisation) = 0;
    // How the song at `url` is evened out when it is next assigned or prepared, for that load
    // alone; a load without one is a song on its own with nothing reported.
    virtual void setSongGain(const std::string& url, const SongGain& gain) = 0;

    // network; a progress of -1: nothing is being received (a medium held unopened)
    virtual int downloadProgress() const = 0;
    virtual int bufferingProgress() const = 0;
    virtual int bandWidth() const = 0;

    // currentMedia
    virtual std::string durationString() const = 0;
    // Length of the current medium in seconds; negative when it has none or it is not known.
    virtual double mediaLength() const = 0;
    // "FileType", "FileSize" or "SourceURL"; empty for any other name or when unknown.
    virtual std::string getItemInfo(const std::string& name) const = 0;
    // Why the current address did not play, or stopped before its end, in Chinese; empty while
    // it has not failed. Set before the state change that follows the failure.
    virtual std::string failure() const = 0;

    // Gapless continuation: `url` is opened to follow the playing medium at its end without a
    // pause, as if assigned then. Ignored unless a medium plays or buffers. Any other command
    // that changes what plays (setURL, play, pause, stop) and an end that is not the medium's
    // own drop it, as cancelPrepared does; a dropped medium never plays.
    virtual void prepareNext(const std::string& url) = 0;
    virtual void cancelPrepared() = 0;

  signals:
    // Raised after every change of playState, never twice in a row for the same state.
    void PlayStateChange(int newState);
    // Raised when a seek has landed, with the position reached.
    void Seeked(double position);
    // Raised when the player has moved on to the prepared medium: URL() is already its address,
    // and the Transitioning of its load follows, unless a slot has assigned something else.
    void MovedToPrepared();
};

// The player's sub-objects. Each is a handle onto the player that stays safe to call (and does
// nothing) once the player is gone, so that the shared state can release them in its own order.
class PlayerHandle {
  public:
    explicit PlayerHandle(MediaPlayer& player) : player_(&player) {}

  protected:
    QPointer<MediaPlayer> player_;
};

class PlayerControls : public PlayerHandle {
  public:
    using PlayerHandle::PlayerHandle;
    void play() {
        if (player_) player_->play();
    }
    void pause() {
        if (player_) player_->pause();
    }
    void stop() {
        if (player_) player_->stop();
    }
    std::string currentPositionString() const {
        return player_ ? player_->currentPositionString() : std::string();
    }
};

class PlayerSettings : public PlayerHandle {
  public:
    using PlayerHandle::PlayerHandle;
    void setBalance(int balance) {
        if (player_) player_->setBalance(balance);
    }
    void setReplayGain(const ReplayGainSetting& setting) {
        if (player_) player_->setReplayGain(setting);
    }
    void setEqualiser(const Equalisation& equalisation) {
        if (player_) player_->setEqualiser(equalisation);
    }
};

class PlayerNetwork : public PlayerHandle {
  public:
    using PlayerHandle::PlayerHandle;
    int downloadProgress() const { return player_ ? player_->downloadProgress() : 0; }
    int bufferingProgress() const { return player_ ? player_->bufferingProgress() : 0; }
    int bandWidth() const { return player_ ? player_->bandWidth() : 0; }
};

class PlayerMedia : public PlayerHandle {
  public:
    using PlayerHandle::PlayerHandle;
    std::string durationString() const {
        return player_ ? player_->durationString() : std::string();
    }
    std::string getItemInfo(const std::string& name) const {
        return player_ ? player_->getItemInfo(name) : std::string();
    }
};

inline std::shared_ptr<PlayerControls> ObtainControls(MediaPlayer& p) {
    return std::make_shared<PlayerControls>(p);
}
inline std::shared_ptr<PlayerSettings> ObtainSettings(MediaPlayer& p) {
    return std::make_shared<PlayerSettings>(p);
}
inline std::shared_ptr<PlayerNetwork> ObtainNetwork(MediaPlayer& p) {
    return std::make_shared<PlayerNetwork>(p);
}
inline std::shared_ptr<PlayerMedia> ObtainCurrentMedia(MediaPlayer& p) {
    return std::make_shared<PlayerMedia>(p);
}
