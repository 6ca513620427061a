#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "playback/mpv_failure.h"
#include "state/media_player.h"

struct mpv_handle;
class OriginAccessBook;

// The media player on libmpv: audio only, no window, no terminal, no user configuration. It opens
// local paths and http/https addresses only. All work reaches libmpv through asynchronous requests
// and events drained on the owning (UI) thread; only the on-demand figures (position, duration,
// network progress) read properties directly.
class MpvPlayer : public MediaPlayer {
    Q_OBJECT
  public:
    // audioOutput: an mpv audio output list such as "null" or "pulse,alsa"; empty for mpv's own
    // default choice.
    explicit MpvPlayer(const std::string& audioOutput, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Each load of an address whose origin `access` grants a bearer token sends it, as a header
    // of that load alone. Certificates are always verified: by the system's authorities, or by
    // the certificate file `access` grants the origin as its only one.
    void setOriginAccess(const OriginAccessBook* access) { access_ = access; }

    MpvPlayer(const MpvPlayer&) = delete;
    MpvPlayer& operator=(const MpvPlayer&) = delete;

    std::string URL() const override { return url_; }
    void setURL(const std::string& url) override;
    int playState() const override { return state_; }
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
    std::string failure() const override { return failure_; }

    void prepareNext(const std::string& url) override;
    void cancelPrepared() override;

  private:
    enum class Source { None, Local, Network };

    // What mpv opens for an assigned address, and what kind of source it is; an empty target
    // when the address is refused.
    static Source Classify(const std::string& url, std::string& target);
    // The per-file options of a load of `target`: what it sends and verifies, for it alone.
    std::string loadOptions(const std::string& target, Source source) const;
    void resetFigures();
    // Gapless continuation: the entry appended after the current one.
    void onPrepareReply(uint64_t reply, int error, int64_t entry);
    void moveToPrepared();
    // Forgets the prepared entry when the current one is replaced or closed.
    void forgetPrepared();
    // Clears libmpv's playlist when an entry was appended that must not play on its own.
    void stopAppended();

    static void OnWakeup(void* self);
    void drainEvents();
    void setState(int state);
    // Opens `url` (loads its target), from `startAt` seconds when positive.
    void open(const std::string& url, double startAt);
    void load(double startAt = -1);
    void unload();
    void enterRunningState();
    bool pausedForCache() const;
    bool running() const;
    void applyBalance();
    // Puts the equaliser's entry on the chain with the gains set now.
    void applyEqualiserChain();
    // The song gain given for `url`, taken for its load.
    SongGain takeSongGain(const std::string& url);
    // The load's options: what it is granted, and how loud it plays.
    std::string fileOptions(const std::string& access, const SongGain& gain) const;
    // The setting and the playing song's gain, applied to the song while it plays.
    void applyFileGain();

    mpv_handle* mpv_ = nullptr;
    const OriginAccessBook* access_ = nullptr;
    std::atomic<bool> wakePending_{false};

    std::string url_;     // as assigned
    std::string target_;  // what mpv opens; empty when the address is refused
    Source source_ = Source::None;
    int state_ = Undefined;
    int balance_ = 50;
    Equalisation equalisation_;
    ReplayGainSetting replayGain_;
    // Song gains given for addresses not loaded yet, the latest last; a few at most.
    std::deque<std::pair<std::string, SongGain>> songGains_;
    SongGain currentGain_;  // the current entry's
    // The setting changed while the current entry was being opened, with the options before it.
    bool fileGainStale_ = false;
    // The running filter has taken gains the chain entry does not have yet.
    bool equaliserStale_ = false;

    // Events name the playlist entry they belong to; only those of our latest load count.
    uint64_t loadSerial_ = 0;   // reply tag of the latest loadfile request
    int64_t currentEntry_ = 0;  // its playlist entry, once libmpv has answered
    int64_t activeEntry_ = 0;   // entry libmpv is working on (between start and end of file)
    bool loaded_ = false;       // the current entry has been opened and can report figures
    double seekTarget_ = -1;    // where a seek that has not landed yet goes
    int seeksInFlight_ = 0;     // seek requests libmpv has not yet taken up
    PlayLog log_;               // libmpv's warnings since the latest load
    std::string failure_;

    struct Prepared {
        std::string url, target;
        Source source;
        uint64_t reply;       // tag of its loadfile request
        int64_t entry = 0;    // its playlist entry, once libmpv has answered
        std::string options;  // what it is granted
        SongGain gain;
    };
    std::string currentOptions_;  // the per-file options of the current entry
    std::optional<Prepared> prepared_;
    uint64_t prepareSerial_ = 0;
    // An entry was appended after the current one; libmpv may still move on to it after a
    // cancel, until the playlist has been cleared.
    bool appended_ = false;

    // Last figures of the current medium, kept for when it is no longer open.
    mutable double duration_ = -1;
    mutable int64_t fileSize_ = -1;
    mutable int download_ = 0;
    // Samples of the stream's read position, for the receive rate.
    mutable std::deque<std::pair<std::chrono::steady_clock::time_point, int64_t>> received_;
};
