#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "state/media_player.h"

class OriginAccessBook;

// The media player whose engine (the player module, with libmpv and FFmpeg) is loaded at the first
// address assigned, so that the window, the lists and an idle program never map it. Until then it
// is a fresh player: no address, Undefined, every figure empty or zero; a balance, ReplayGain,
// equaliser or song gain set meanwhile is handed to the engine before its first load. A medium
// cued before then is held unopened, Paused at its position with the length it was given, until a
// play or a seek loads the engine, which opens it there (and plays, or moves it). Afterwards every
// call goes to the engine and its play-state changes are raised here. A module that cannot be
// loaded leaves a player that answers every address with Ready, as the engine does when libmpv
// cannot start, and a stop with Stopped.
class LazyPlayer : public MediaPlayer {
    Q_OBJECT
  public:
    LazyPlayer(std::string modulePath, std::string audioOutput, QObject* parent = nullptr);
    ~LazyPlayer() override;

    // The module's file: beside the program's executable in a build, in the library folder
    // once installed.
    static std::string ProgramModulePath();

    bool engineLoaded() const { return engine_ != nullptr; }
    // Handed to the engine when it is loaded; it reads the access at every load.
    void SetOriginAccess(const OriginAccessBook* access) { access_ = access; }

    std::string URL() const override;
    void setURL(const std::string& url) override;
    int playState() const override;
    void cue(const std::string& url, double seconds, double length) override;

    void play() override;
    void pause() override;
    void stop() override;
    std::string currentPositionString() const override;
    double currentPosition() const override;
    bool seek(double seconds) override;

    void setBalance(int balance) override;
    void setReplayGain(const ReplayGainSetting& setting) override;
    void setEqualiser(const Equalisation& equalisation) override;
    void setSongGain(const std::string& url, const SongGain& gain) override;

    int downloadProgress() const override;
    int bufferingProgress() const override;
    int bandWidth() const override;

    std::string durationString() const override;
    double mediaLength() const override;
    std::string getItemInfo(const std::string& name) const override;
    std::string failure() const override;
    void prepareNext(const std::string& url) override;
    void cancelPrepared() override;

  private:
    void loadEngine();
    void setFallbackState(int state);
    // Loads the engine for a held medium and opens it where it was held; false without one.
    bool openHeld();

    std::string modulePath_;
    std::string audioOutput_;
    const OriginAccessBook* access_ = nullptr;
    std::unique_ptr<MediaPlayer> engine_;
    bool loadTried_ = false;
    std::optional<int> balance_;
    std::optional<ReplayGainSetting> replayGain_;
    std::optional<Equalisation> equalisation_;
    // Given before the first load, which loads the engine.
    std::optional<std::pair<std::string, SongGain>> songGain_;
    // Only while there is no engine.
    std::string url_;
    int state_ = Undefined;
    struct Held {
        double position, length;
    };
    std::optional<Held> held_;  // a cued medium, while Paused
    std::string moduleError_;
};
