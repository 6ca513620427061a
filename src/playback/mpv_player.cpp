#include "playback/mpv_player.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/text_basics.h"
#include "playback/audio_filters.h"
#include "state/origin_access_book.h"

namespace {

// Tags of the observed properties.
constexpr uint64_t kPausedForCache = 1;
// Reply tag of seek requests, apart from the load serials.
constexpr uint64_t kSeekReply = UINT64_MAX;
// The only protocols libavformat may use for a medium.
constexpr char kProtocols[] = "protocol_whitelist=[file,http,https,tcp,tls]";
// Marks the reply tags of prepared entries, apart from the load serials.
constexpr uint64_t kPrepareTag = uint64_t{1} << 62;

std::string AsciiLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scheme of "scheme://rest", lower-case; empty when the text does not have that form.
std::string SchemeOf(const std::string& text) {
    const auto end = text.find("://");
    if (end == std::string::npos || end == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return {};
    for (size_t i = 1; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return AsciiLower(text.substr(0, end));
}

// Relative paths are made absolute so that libmpv never reads one as its own kind of source
// ("-" is standard input to it, "x://" a protocol).
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (ec) return {};
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + path;
}

std::string PathOfUrl(const std::string& url) {
    return QUrl(QString::fromStdString(url)).path(QUrl::FullyDecoded).toStdString();
}

// What one load is granted, as options of that load alone, so that no other address ever gets
// them: the origin's secret as a header, the certificate the user trusted as its one authority.
// %length% quotes a value whose commas, spaces or colon the option list would otherwise read.
std::string LoadOptions(const OriginAccess& access) {
    const auto quoted = [](const std::string& v) {
        return "%" + std::to_string(v.size()) + "%" + v;
    };
    std::string options;
    if (const std::string header = AuthorizationHeader(access); !header.empty())
        options = "http-header-fields=" + quoted(header);
    if (!access.certificateFile.empty()) {
        options += (options.empty() ? "" : ",") + std::string("tls-verify=yes,tls-ca-file=") +
                   quoted(access.certificateFile);
        // libavformat's TLS checks the certificate against this name instead of the address's.
        if (!access.certificateHost.empty())
            options += ",stream-lavf-o=" +
                       quoted(std::string(kProtocols) + ",verifyhost=" + access.certificateHost);
    }
    return options;
}

}  // namespace

MpvPlayer::MpvPlayer(const std::string& audioOutput, QObject* parent) : MediaPlayer(parent) {
    // libmpv refuses to start under a locale whose decimal separator is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_) return;

    const char* const options[][2] = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"resume-playback", "no"},
        {"video", "no"},
        {"audio-display", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        // A medium may not lead to other sources: no site resolvers, no playlists or references
        // inside files, and only these protocols in the network layer.
        {"ytdl", "no"},
        {"load-unsafe-playlists", "no"},
        {"access-references", "no"},
        {"stream-lavf-o", kProtocols},
        // libmpv takes any certificate unless told otherwise; the system's authorities vouch.
        {"tls-verify", "yes"},
        // A network stream fills its cache before it starts, reported as buffering.
        {"cache", "auto"},
        {"cache-pause", "yes"},
        {"cache-pause-initial", "yes"},
        {"network-timeout", "15"},
        // The packet cache is sized for songs, not films: a whole song of a few minutes ahead
        // (so that the download figure still reaches its end), a little behind for seeking back.
        {"demuxer-max-bytes", "24MiB"},
        {"demuxer-max-back-bytes", "4MiB"},
        // A quarter second of audio queued on the sound server instead of a tenth: the audio
        // thread and the server wake a fifth as often. Pause, stop and seek still act at once
        // (the server's queue is corked or flushed); only a balance change is heard this much
        // later.
        {"pulse-buffer", "250"},
        // A prepared next entry follows without a pause: the sound output stays open while the
        // format stays the same.
        {"gapless-audio", "weak"},
    };
    for (const auto& [name, value] : options) mpv_set_option_string(mpv_, name, value);
    if (!audioOutput.empty()) mpv_set_option_string(mpv_, "ao", audioOutput.c_str());
    for (const auto& [name, value] : ReplayGainOptions({}))
        mpv_set_option_string(mpv_, name.c_str(), value.c_str());
    mpv_set_option_string(mpv_, "af", EqualiserFilter({}).c_str());

    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_observe_property(mpv_, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    // The warnings say why a load failed: an HTTP status, a missing file, no sound output.
    mpv_request_log_messages(mpv_, "warn");
    mpv_set_wakeup_callback(mpv_, &MpvPlayer::OnWakeup, this);
}

MpvPlayer::~MpvPlayer() {
    if (!mpv_) return;
    // After this returns libmpv no longer calls back into this object.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
}

// Runs on a libmpv thread: it only schedules the drain on this object's thread, once until that
// drain has started.
void MpvPlayer::OnWakeup(void* self) {
    auto* player = static_cast<MpvPlayer*>(self);
    if (player->wakePending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents() {
    wakePending_ = false;
    QPointer<MpvPlayer> alive(this);
    // The libmpv error of a load that failed in this drain.
    std::optional<int> failedWith;
    while (alive && mpv_) {
        const mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;

        // Copy what is needed first: a slot reached from setState may run a nested drain, which
        // invalidates this event.
        const mpv_event_id id = event->event_id;
        const int error = event->error;
        const uint64_t reply = event->reply_userdata;
        int64_t entry = 0;
        int endReason = -1;
        int endError = 0;
        bool flag = false;
        bool isPausedForCache = false;
        switch (id) {
            case MPV_EVENT_START_FILE:
                entry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                entry = end->playlist_entry_id;
                endReason = end->reason;
                endError = end->error;
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                const auto* message = static_cast<mpv_event_log_message*>(event->data);
                log_.Add(message->prefix, message->text);
                break;
            }
            case MPV_EVENT_COMMAND_REPLY:
                if (error >= 0) {
                    const mpv_node& result = static_cast<mpv_event_command*>(event->data)->result;
                    if (result.format == MPV_FORMAT_NODE_MAP) {
                        for (int i = 0; i < result.u.list->num; ++i) {
                            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                                result.u.list->values[i].format == MPV_FORMAT_INT64)
                                entry = result.u.list->values[i].u.int64;
                        }
                    }
                }
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* prop = static_cast<mpv_event_property*>(event->data);
                if (reply == kPausedForCache && prop->format == MPV_FORMAT_FLAG) {
                    isPausedForCache = true;
                    flag = *static_cast<int*>(prop->data) != 0;
                }
                break;
            }
            default:
                break;
        }

        switch (id) {
            case MPV_EVENT_COMMAND_REPLY:
                if (reply == kSeekReply) {
                    --seeksInFlight_;
                    break;
                }
                if (reply & kPrepareTag) {
                    onPrepareReply(reply, error, entry);
                    break;
                }
                // Only the latest loadfile carries a non-zero tag worth reading.
                if (reply == 0 || reply != loadSerial_ || currentEntry_ != 0) break;
                if (error < 0 || entry == 0)
                    failedWith = error;
                else
                    currentEntry_ = entry;
                break;
            case MPV_EVENT_START_FILE:
                activeEntry_ = entry;
                if (entry == currentEntry_ && fileGainStale_) applyFileGain();
                break;
            case MPV_EVENT_FILE_LOADED:
                if (currentEntry_ == 0 || activeEntry_ != currentEntry_) break;
                loaded_ = true;
                // Opened; a stream now fills its cache before playback starts.
                if (source_ == Source::Network && state_ == Transitioning) setState(Buffering);
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (!loaded_ || activeEntry_ != currentEntry_) break;
                if (state_ == Transitioning || state_ == Buffering) enterRunningState();
                // A restart queued before the latest seek was taken up is not its landing.
                if (alive && seekTarget_ >= 0 && seeksInFlight_ == 0) {
                    seekTarget_ = -1;
                    emit Seeked(currentPosition());
                }
                break;
            case MPV_EVENT_PROPERTY_CHANGE:
                // Only a network stream is reported as buffering; libmpv may also wait for a
                // local file's reader on a busy machine.
                if (isPausedForCache && loaded_ && source_ == Source::Network &&
                    (state_ == Playing || state_ == Buffering))
                    setState(flag ? Buffering : Playing);
                break;
            case MPV_EVENT_END_FILE:
                if (entry == activeEntry_) activeEntry_ = 0;
                if (entry == 0 || entry != currentEntry_) break;
                if (endReason == MPV_END_FILE_REASON_EOF && prepared_ && prepared_->entry != 0) {
                    moveToPrepared();
                    break;
                }
                // Before any state change: a slot may load something else.
                stopAppended();
                currentEntry_ = 0;
                loaded_ = false;
                seekTarget_ = -1;
                if (endReason == MPV_END_FILE_REASON_EOF) {
                    // A stream cut short ends like a finished one, with what had arrived.
                    if (source_ == Source::Network && log_.StreamBroke())
                        failure_ = DescribePlayFailure(log_, 0);
                    download_ = 100;
                    setState(MediaEnded);
                    // A slot may already have loaded something else.
                    if (alive && state_ == MediaEnded) setState(Stopped);
                } else if (endReason == MPV_END_FILE_REASON_STOP) {
                    setState(Stopped);
                } else {
                    // Errors, and a medium that would redirect to other entries, which are
                    // dropped so that nothing else starts playing.
                    if (endReason == MPV_END_FILE_REASON_REDIRECT) unload();
                    download_ = 0;
                    if (endReason == MPV_END_FILE_REASON_ERROR)
                        failedWith = endError;
                    else
                        setState(Ready);
                }
                break;
            default:
                break;
        }
    }
    // libmpv hands over its log only after the events already queued: the lines that say why a
    // load failed follow its end, so the failure is reported once the queue is empty.
    if (alive && failedWith) {
        failure_ = DescribePlayFailure(log_, *failedWith);
        setState(Ready);
    }
}

void MpvPlayer::setState(int state) {
    if (state == state_) return;
    state_ = state;
    emit PlayStateChange(state);
}

MpvPlayer::Source MpvPlayer::Classify(const std::string& url, std::string& target) {
    target.clear();
    const std::string scheme = SchemeOf(url);
    if (url.empty()) return Source::None;
    if (scheme.empty()) {
        target = AbsolutePath(url);
        return Source::Local;
    }
    if (scheme == "file") {
        const QUrl parsed(QString::fromStdString(url));
        const std::string path = parsed.toLocalFile().toStdString();
        if (path.empty()) return Source::None;
        target = AbsolutePath(path);
        return Source::Local;
    }
    if (scheme == "http" || scheme == "https") {
        target = url;
        return Source::Network;
    }
    return Source::None;
}

void MpvPlayer::resetFigures() {
    failure_.clear();
    duration_ = -1;
    fileSize_ = -1;
    download_ = 0;
}

void MpvPlayer::setURL(const std::string& url) {
    open(url, -1);
}

void MpvPlayer::cue(const std::string& url, double seconds, double) {
    open(url, seconds);
    pause();
    // libmpv reports where it was until the medium is there.
    if (seconds > 0 && state_ == Paused) seekTarget_ = seconds;
}

void MpvPlayer::open(const std::string& url, double startAt) {
    url_ = url;
    currentGain_ = takeSongGain(url);
    resetFigures();
    source_ = Classify(url, target_);

    if (target_.empty()) {
        unload();
        source_ = Source::None;
        if (!url.empty()) failure_ = "只能播放本地文件和 http/https 地址";
        setState(Ready);
        return;
    }
    load(startAt);
}

void MpvPlayer::load(double startAt) {
    received_.clear();
    log_ = {};
    failure_.clear();
    ++loadSerial_;
    currentEntry_ = 0;
    loaded_ = false;
    seekTarget_ = -1;
    forgetPrepared();
    if (!mpv_) {
        failure_ = "播放器无法启动";
        setState(Ready);
        return;
    }
    int no = 0;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &no);
    if (equaliserStale_) applyEqualiserChain();
    currentOptions_ = loadOptions(target_, source_);
    fileGainStale_ = false;
    std::string options = fileOptions(currentOptions_, currentGain_);
    // The start goes with this load alone, and is no part of what a prepared entry must share.
    if (startAt > 0)
        options += (options.empty() ? "start=" : ",start=") +
                   QString::number(startAt, 'f', 3).toStdString();
    const char* command[] = {"loadfile", target_.c_str(), "replace", options.c_str(), nullptr};
    if (mpv_command_async(mpv_, loadSerial_, command) < 0) {
        setState(Ready);
        return;
    }
    setState(Transitioning);
}

// Closes whatever libmpv has open; its end-of-file event then belongs to no load of ours.
void MpvPlayer::unload() {
    ++loadSerial_;
    currentEntry_ = 0;
    loaded_ = false;
    seekTarget_ = -1;
    forgetPrepared();
    if (!mpv_) return;
    const char* command[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, command);
}

void MpvPlayer::enterRunningState() {
    setState(source_ == Source::Network && pausedForCache() ? Buffering : Playing);
}

bool MpvPlayer::pausedForCache() const {
    int flag = 0;
    if (!mpv_ || mpv_get_property(mpv_, "paused-for-cache", MPV_FORMAT_FLAG, &flag) < 0)
        return false;
    return flag != 0;
}

void MpvPlayer::play() {
    switch (state_) {
        case Paused: {
            int no = 0;
            if (mpv_) mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &no);
            if (loaded_)
                enterRunningState();
            else
                setState(Transitioning);
            break;
        }
        case Stopped:
        case Ready:
        case MediaEnded:
            if (!target_.empty()) load();
            break;
        default:
            break;
    }
}

void MpvPlayer::pause() {
    if (state_ != Playing && state_ != Buffering && state_ != Transitioning) return;
    cancelPrepared();
    int yes = 1;
    if (mpv_) mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &yes);
    setState(Paused);
}

void MpvPlayer::stop() {
    // Before anything was assigned there is nothing to stop, and the state must stay Undefined.
    if (state_ == Undefined) return;
    unload();
    setState(Stopped);
}

bool MpvPlayer::running() const {
    return mpv_ && loaded_ && (state_ == Playing || state_ == Paused || state_ == Buffering);
}

std::string MpvPlayer::currentPositionString() const {
    const double seconds = currentPosition();
    return seconds < 0 ? std::string() : FormatClock(seconds);
}

double MpvPlayer::currentPosition() const {
    if (!running()) return -1;
    // Until a seek lands libmpv still reports where it was.
    if (seekTarget_ >= 0) return seekTarget_;
    double seconds = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) return -1;
    return std::max(seconds, 0.0);
}

bool MpvPlayer::seek(double seconds) {
    if (!running() || !std::isfinite(seconds)) return false;
    const double total = mediaLength();
    int seekable = 0;
    if (total < 0 || mpv_get_property(mpv_, "seekable", MPV_FORMAT_FLAG, &seekable) < 0 ||
        !seekable)
        return false;
    seekTarget_ = std::clamp(seconds, 0.0, total);
    const std::string target = QString::number(seekTarget_, 'f', 3).toStdString();
    const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
    if (mpv_command_async(mpv_, kSeekReply, command) < 0) {
        seekTarget_ = -1;
        return false;
    }
    ++seeksInFlight_;
    return true;
}

std::string MpvPlayer::durationString() const {
    const double seconds = mediaLength();
    return seconds < 0 ? std::string() : FormatClock(seconds);
}

// A stream of unknown size is live: libmpv's duration is then only what has arrived so far.
double MpvPlayer::mediaLength() const {
    if (mpv_ && loaded_) {
        double duration = 0;
        int64_t size = 0;
        const bool live = source_ == Source::Network &&
                          mpv_get_property(mpv_, "file-size", MPV_FORMAT_INT64, &size) < 0;
        if (!live && mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0)
            duration_ = duration;
    }
    return duration_;
}

void MpvPlayer::setBalance(int balance) {
    balance_ = std::clamp(balance, 0, 100);
    applyBalance();
}

// Left gain falls from 1 to 0 above the centre, right gain below it. The chain is an option, so it
// holds before any load and for every later one; changed at run time, libmpv swaps the labelled
// entry in place and keeps the others running (rolling back a chain that fails). aformat first
// makes mono input stereo for pan.
void MpvPlayer::applyBalance() {
    if (!mpv_) return;
    std::string entry = "@balance";
    if (balance_ != 50) {
        const double left = balance_ <= 50 ? 1.0 : (100 - balance_) / 50.0;
        const double right = balance_ >= 50 ? 1.0 : balance_ / 50.0;
        entry += ":lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=" +
                 QString::number(left).toStdString() +
                 "*c0|c1=" + QString::number(right).toStdString() + "*c1]";
    }
    const char* command[] = {"af", balance_ != 50 ? "add" : "remove", entry.c_str(), nullptr};
    mpv_command_async(mpv_, 0, command);
}

// libmpv's volume gain, applied to the samples: the system volume stays as it is. Every load
// carries the options of its song, which libmpv restores when the song ends: the song playing
// takes the new setting as options of its own, a song being opened as soon as it starts, and a
// prepared song is prepared again with it.
void MpvPlayer::setReplayGain(const ReplayGainSetting& setting) {
    replayGain_ = setting;
    if (!mpv_) return;
    for (const auto& [name, value] : ReplayGainOptions(setting)) {
        const char* text = value.c_str();
        mpv_set_property_async(mpv_, 0, name.c_str(), MPV_FORMAT_STRING, &text);
    }
    if (currentEntry_ != 0 && activeEntry_ == currentEntry_)
        applyFileGain();
    else
        fileGainStale_ = true;
    // A copy: preparing again drops what was prepared.
    if (prepared_) prepareNext(std::string(prepared_->url));
}

void MpvPlayer::applyFileGain() {
    fileGainStale_ = false;
    for (const auto& [name, value] : SongGainOptions(replayGain_, currentGain_)) {
        const std::string property = "file-local-options/" + name;
        const char* text = value.c_str();
        mpv_set_property_async(mpv_, 0, property.c_str(), MPV_FORMAT_STRING, &text);
    }
}

void MpvPlayer::setSongGain(const std::string& url, const SongGain& gain) {
    std::erase_if(songGains_, [&url](const auto& given) { return given.first == url; });
    songGains_.emplace_back(url, gain);
    // Only the songs about to play are given one; older ones were never loaded.
    constexpr size_t kKept = 4;
    if (songGains_.size() > kKept) songGains_.pop_front();
}

SongGain MpvPlayer::takeSongGain(const std::string& url) {
    const auto it = std::find_if(songGains_.begin(), songGains_.end(),
                                 [&url](const auto& given) { return given.first == url; });
    if (it == songGains_.end()) return {};
    const SongGain gain = it->second;
    songGains_.erase(it);
    return gain;
}

std::string MpvPlayer::fileOptions(const std::string& access, const SongGain& gain) const {
    std::string options = access;
    for (const auto& [name, value] : SongGainOptions(replayGain_, gain))
        options += (options.empty() ? "" : ",") + name + "=" + value;
    return options;
}

// The equaliser stays on the chain, flat while it is off, so that turning it on is a change of
// gains too. A new chain entry would replace the running filter and drop the sound it holds: while
// a medium plays, the filter takes the new gains as a command instead, and the chain entry follows
// at the next load.
void MpvPlayer::setEqualiser(const Equalisation& equalisation) {
    equalisation_ = equalisation;
    if (!mpv_) return;
    if (loaded_ && (state_ == Playing || state_ == Paused)) {
        const std::string entries = EqualiserEntries(equalisation);
        const char* command[] = {"af-command", kEqualiserLabel, "gain_entry", entries.c_str(),
                                 nullptr};
        mpv_command_async(mpv_, 0, command);
        equaliserStale_ = true;
        return;
    }
    applyEqualiserChain();
}

void MpvPlayer::applyEqualiserChain() {
    equaliserStale_ = false;
    const std::string entry = EqualiserFilter(equalisation_);
    const char* command[] = {"af", "add", entry.c_str(), nullptr};
    mpv_command_async(mpv_, 0, command);
}

namespace {

struct Reception {
    bool complete = false;  // the reader has reached the end of the stream
    int64_t received = -1;  // bytes read from the stream so far; -1 when unknown
    int64_t inputRate = 0;  // libmpv's own bytes-per-second estimate
};

// "stream-pos" is where the packets handed to playback came from, not how far reception got:
// adding the bytes cached ahead of it gives the reader's position.
Reception ReadReception(mpv_handle* mpv) {
    Reception reception;
    mpv_node node;
    if (mpv_get_property(mpv, "demuxer-cache-state", MPV_FORMAT_NODE, &node) < 0) return reception;
    int64_t ahead = -1;
    if (node.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < node.u.list->num; ++i) {
            const char* key = node.u.list->keys[i];
            const mpv_node& value = node.u.list->values[i];
            if (std::strcmp(key, "eof") == 0 && value.format == MPV_FORMAT_FLAG)
                reception.complete = value.u.flag != 0;
            else if (std::strcmp(key, "fw-bytes") == 0 && value.format == MPV_FORMAT_INT64)
                ahead = value.u.int64;
            else if (std::strcmp(key, "raw-input-rate") == 0 && value.format == MPV_FORMAT_INT64)
                reception.inputRate = value.u.int64;
        }
    }
    mpv_free_node_contents(&node);
    int64_t position = 0;
    if (ahead >= 0 && mpv_get_property(mpv, "stream-pos", MPV_FORMAT_INT64, &position) >= 0)
        reception.received = position + ahead;
    return reception;
}

}  // namespace

int MpvPlayer::downloadProgress() const {
    if (source_ == Source::Local) return 100;
    if (source_ != Source::Network || !mpv_ || !loaded_) return download_;
    const Reception reception = ReadReception(mpv_);
    int64_t size = 0;
    if (reception.complete)
        download_ = 100;
    else if (reception.received >= 0 &&
             mpv_get_property(mpv_, "file-size", MPV_FORMAT_INT64, &size) >= 0 && size > 0)
        download_ = static_cast<int>(std::clamp<int64_t>(reception.received * 100 / size, 0, 99));
    return download_;
}

int MpvPlayer::bufferingProgress() const {
    if (source_ == Source::Local) return 100;
    if (source_ != Source::Network || !mpv_ || !loaded_) return 0;
    int64_t percent = 0;
    if (mpv_get_property(mpv_, "cache-buffering-state", MPV_FORMAT_INT64, &percent) < 0)
        return pausedForCache() ? 0 : 100;
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

// Bytes received over about the last second. libmpv's own estimate keeps its last value while a
// read is blocked on a silent server, so it serves only until there is a baseline of our own.
int MpvPlayer::bandWidth() const {
    if (source_ != Source::Network || !mpv_ || !loaded_) return 0;
    const Reception reception = ReadReception(mpv_);
    if (reception.complete || reception.received < 0) return 0;

    const auto now = std::chrono::steady_clock::now();
    received_.push_back({now, reception.received});
    while (received_.size() > 1 && received_[1].first <= now - std::chrono::seconds(1))
        received_.pop_front();
    const auto& [since, base] = received_.front();
    const double seconds = std::chrono::duration<double>(now - since).count();
    const double bytesPerSecond = seconds >= 0.05
                                      ? std::max<int64_t>(reception.received - base, 0) / seconds
                                      : static_cast<double>(reception.inputRate);
    return static_cast<int>(std::clamp<double>(bytesPerSecond * 8, 0, INT_MAX));
}

std::string MpvPlayer::getItemInfo(const std::string& name) const {
    if (name == "SourceURL") return url_;
    if (name == "FileType") {
        if (source_ == Source::Local) return ExtensionOf(target_);
        if (source_ == Source::Network) return ExtensionOf(PathOfUrl(url_));
        return {};
    }
    if (name == "FileSize") {
        if (source_ == Source::Local) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(target_, ec)) return {};
            const auto size = std::filesystem::file_size(target_, ec);
            return ec ? std::string() : std::to_string(size);
        }
        if (source_ == Source::Network && mpv_ && loaded_) {
            int64_t size = 0;
            if (mpv_get_property(mpv_, "file-size", MPV_FORMAT_INT64, &size) >= 0 && size >= 0)
                fileSize_ = size;
        }
        return fileSize_ < 0 ? std::string() : std::to_string(fileSize_);
    }
    return {};
}

// The secret goes as an option of this load only, so that no other address ever gets it;
// %length% quotes the header, whose spaces and colon the option list would otherwise read.
std::string MpvPlayer::loadOptions(const std::string& target, Source source) const {
    return source == Source::Network && access_ ? LoadOptions(access_->For(target)) : "";
}

// ---- gapless continuation

void MpvPlayer::prepareNext(const std::string& url) {
    // Prepared again (a new setting), it keeps its gain.
    const SongGain gain = prepared_ && prepared_->url == url ? prepared_->gain : takeSongGain(url);
    cancelPrepared();
    if (!mpv_ || currentEntry_ == 0 || (state_ != Playing && state_ != Buffering)) return;
    std::string target;
    const Source source = Classify(url, target);
    if (target.empty()) return;
    const std::string options = loadOptions(target, source);
    prepared_ = Prepared{url, target, source, kPrepareTag | ++prepareSerial_, 0, options, gain};
    // libmpv opens the next entry ahead with the options in force, the playing entry's own: only
    // an entry with the same options (the same origin's header, say) may be opened that early, so
    // that no header ever goes to another address.
    const char* prefetch = options == currentOptions_ ? "yes" : "no";
    mpv_set_property_async(mpv_, 0, "prefetch-playlist", MPV_FORMAT_STRING, &prefetch);
    const std::string withGain = fileOptions(options, gain);
    const char* command[] = {"loadfile", target.c_str(), "append", withGain.c_str(), nullptr};
    if (mpv_command_async(mpv_, prepared_->reply, command) < 0) {
        prepared_.reset();
        return;
    }
    appended_ = true;
}

void MpvPlayer::cancelPrepared() {
    if (!prepared_) return;
    prepared_.reset();
    // Everything but the playing entry goes; should libmpv already have moved on, the end of
    // the current entry stops it (stopAppended).
    const char* command[] = {"playlist-clear", nullptr};
    if (mpv_) mpv_command_async(mpv_, 0, command);
}

void MpvPlayer::onPrepareReply(uint64_t reply, int error, int64_t entry) {
    if (!prepared_ || prepared_->reply != reply) return;
    if (error < 0 || entry == 0)
        prepared_.reset();
    else
        prepared_->entry = entry;
}

// libmpv has ended the current entry and opens the prepared one, with the sound output still
// running: the player follows it as a load of its own, without passing through Stopped.
void MpvPlayer::moveToPrepared() {
    const Prepared next = *prepared_;
    prepared_.reset();
    appended_ = false;
    url_ = next.url;
    target_ = next.target;
    source_ = next.source;
    currentOptions_ = next.options;
    currentGain_ = next.gain;
    fileGainStale_ = false;
    resetFigures();
    received_.clear();
    log_ = {};
    currentEntry_ = next.entry;
    loaded_ = false;
    seekTarget_ = -1;
    QPointer<MpvPlayer> alive(this);
    const uint64_t serial = loadSerial_;
    emit MovedToPrepared();
    if (alive && loadSerial_ == serial) setState(Transitioning);
}

void MpvPlayer::forgetPrepared() {
    prepared_.reset();
    appended_ = false;
}

void MpvPlayer::stopAppended() {
    if (!appended_) return;
    forgetPrepared();
    const char* command[] = {"stop", nullptr};
    if (mpv_) mpv_command_async(mpv_, 0, command);
}
