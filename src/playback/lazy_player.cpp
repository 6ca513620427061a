#include "playback/lazy_player.h"

#include <QtDebug>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <utility>

#include "playback/player_module.h"
#include "playback/program_module.h"

LazyPlayer::LazyPlayer(std::string modulePath, std::string audioOutput, QObject* parent)
    : MediaPlayer(parent),
      modulePath_(std::move(modulePath)),
      audioOutput_(std::move(audioOutput)) {
    // The engine needs '.' as the decimal separator; setting it here rather than at the first play
    // keeps the program's number format the same from start to end.
    std::setlocale(LC_NUMERIC, "C");
}

// The engine goes with this object; the module stays loaded, since FFmpeg and the libraries
// behind libmpv are not made to be unloaded while the process runs.
LazyPlayer::~LazyPlayer() = default;

std::string LazyPlayer::ProgramModulePath() {
    return ::ProgramModulePath(TAMBORO_PLAYER_MODULE);
}

void LazyPlayer::loadEngine() {
    if (loadTried_) return;
    loadTried_ = true;
    std::string error;
    const auto create = reinterpret_cast<CreatePlayerFunction>(
        ProgramModuleSymbol(modulePath_, kCreatePlayerSymbol, error));
    if (!create) {
        qWarning("player module not loaded: %s", error.c_str());
        moduleError_ = "播放模块无法加载 (" + error + ")";
        return;
    }
    engine_.reset(create(
        audioOutput_.c_str(), access_,
        {[this](int state) { emit PlayStateChange(state); },
         [this](double position) { emit Seeked(position); }, [this] { emit MovedToPrepared(); }}));
    if (balance_) engine_->setBalance(*balance_);
    if (replayGain_) engine_->setReplayGain(*replayGain_);
    if (equalisation_) engine_->setEqualiser(*equalisation_);
    if (songGain_) engine_->setSongGain(songGain_->first, songGain_->second);
    songGain_.reset();
}

std::string LazyPlayer::URL() const {
    return engine_ ? engine_->URL() : url_;
}

void LazyPlayer::setURL(const std::string& url) {
    held_.reset();
    loadEngine();
    if (engine_) {
        engine_->setURL(url);
        return;
    }
    url_ = url;
    setFallbackState(Ready);
}

// Held until it has to play: an idle program resumed at start maps no engine.
void LazyPlayer::cue(const std::string& url, double seconds, double length) {
    if (engine_) {
        engine_->cue(url, seconds, length);
        return;
    }
    url_ = url;
    held_ = Held{std::max(seconds, 0.0), length};
    setFallbackState(Paused);
}

bool LazyPlayer::openHeld() {
    const std::optional<Held> held = std::exchange(held_, std::nullopt);
    loadEngine();
    if (engine_) {
        engine_->cue(url_, held->position, held->length);
        return true;
    }
    setFallbackState(Ready);
    return false;
}

void LazyPlayer::setFallbackState(int state) {
    if (state == state_) return;
    state_ = state;
    emit PlayStateChange(state);
}

int LazyPlayer::playState() const {
    return engine_ ? engine_->playState() : state_;
}

// A held medium plays from where it was held; one stopped before the engine was loaded, from its
// start. Without an engine nothing ever plays: a retried address fails again.
void LazyPlayer::play() {
    if (held_) {
        if (openHeld()) engine_->play();
        return;
    }
    if (!engine_ && state_ == Stopped && !url_.empty()) {
        loadEngine();
        if (engine_) {
            engine_->setURL(url_);
            return;
        }
    }
    if (engine_)
        engine_->play();
    else if (state_ == Stopped && !url_.empty())
        setFallbackState(Ready);
}

void LazyPlayer::pause() {
    if (engine_) engine_->pause();
}

void LazyPlayer::stop() {
    held_.reset();
    if (engine_)
        engine_->stop();
    else if (state_ != Undefined)
        setFallbackState(Stopped);
}

std::string LazyPlayer::currentPositionString() const {
    if (engine_) return engine_->currentPositionString();
    return held_ ? FormatClock(held_->position) : std::string();
}

double LazyPlayer::currentPosition() const {
    if (engine_) return engine_->currentPosition();
    return held_ ? held_->position : -1;
}

// A held medium moves where it is opened; nothing else is open until the engine has been loaded.
bool LazyPlayer::seek(double seconds) {
    if (held_ && std::isfinite(seconds)) {
        if (held_->length >= 0) seconds = std::min(seconds, held_->length);
        held_->position = std::max(seconds, 0.0);
        return openHeld();
    }
    return engine_ && engine_->seek(seconds);
}

void LazyPlayer::setBalance(int balance) {
    if (engine_)
        engine_->setBalance(balance);
    else
        balance_ = balance;
}

void LazyPlayer::setReplayGain(const ReplayGainSetting& setting) {
    if (engine_)
        engine_->setReplayGain(setting);
    else
        replayGain_ = setting;
}

void LazyPlayer::setSongGain(const std::string& url, const SongGain& gain) {
    if (engine_)
        engine_->setSongGain(url, gain);
    else
        songGain_.emplace(url, gain);
}

void LazyPlayer::setEqualiser(const Equalisation& equalisation) {
    if (engine_)
        engine_->setEqualiser(equalisation);
    else
        equalisation_ = equalisation;
}

// A held medium is not being received: nothing to tell of it yet.
int LazyPlayer::downloadProgress() const {
    if (engine_) return engine_->downloadProgress();
    return held_ ? -1 : 0;
}

int LazyPlayer::bufferingProgress() const {
    return engine_ ? engine_->bufferingProgress() : 0;
}

int LazyPlayer::bandWidth() const {
    return engine_ ? engine_->bandWidth() : 0;
}

std::string LazyPlayer::durationString() const {
    if (engine_) return engine_->durationString();
    return held_ && held_->length >= 0 ? FormatClock(held_->length) : std::string();
}

double LazyPlayer::mediaLength() const {
    if (engine_) return engine_->mediaLength();
    return held_ ? held_->length : -1;
}

std::string LazyPlayer::getItemInfo(const std::string& name) const {
    if (engine_) return engine_->getItemInfo(name);
    return name == "SourceURL" ? url_ : std::string();
}

// Nothing plays without an engine, so nothing can be prepared.
void LazyPlayer::prepareNext(const std::string& url) {
    if (engine_) engine_->prepareNext(url);
}

void LazyPlayer::cancelPrepared() {
    if (engine_) engine_->cancelPrepared();
}

std::string LazyPlayer::failure() const {
    if (engine_) return engine_->failure();
    return state_ == Ready && !url_.empty() ? moduleError_ : std::string();
}
