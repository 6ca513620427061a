#pragma once

// Stand-ins for the platform parts a test cannot or should not run for real: modal dialogs, the
// URL opener, the clock-seeded random source, and (where the real one is not the subject) the
// player, the mixer and the transfer engine.

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sound/mixer.h"
#include "state/media_player.h"
#include "state/random_source.h"
#include "state/transfer_engine.h"
#include "ui/dialogs.h"
#include "views/url_opener.h"

class FakeDialogs : public Dialogs {
  public:
    struct Message {
        std::string text, title;
        Icon icon;
    };
    // Answers for the next file dialogs, in order. With no answer queued a dialog is cancelled.
    // A dialog for several files chooses `path` and then `more`.
    struct Answer {
        bool confirm;
        std::string path;
        std::vector<std::string> more = {};
    };

    void MessageBox(const std::string& text, const std::string& title, Icon icon) override {
        messages.push_back({text, title, icon});
    }
    bool Show(CommonDialog& dialog) override {
        std::vector<std::string> files;
        return Reply(dialog, files);
    }
    bool ShowOpenFiles(CommonDialog& dialog, std::vector<std::string>& files) override {
        return Reply(dialog, files);
    }

    std::vector<Message> messages;
    std::vector<CommonDialog> shown;
    std::deque<Answer> answers;
    // Runs while the dialog is "open", for tests that change the world behind a modal dialog.
    std::function<void()> onShow;

  private:
    bool Reply(CommonDialog& dialog, std::vector<std::string>& files) {
        shown.push_back(dialog);
        if (answers.empty()) return false;
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.confirm) {
            dialog.fileName = answer.path;
            files = {answer.path};
            files.insert(files.end(), answer.more.begin(), answer.more.end());
        }
        if (onShow) onShow();
        return answer.confirm;
    }
};

class FakeUrlOpener : public UrlOpener {
  public:
    void Open(const std::string& url, Failed onFailed) override {
        opened.push_back(url);
        failed = std::move(onFailed);
    }
    std::vector<std::string> opened;
    // The latest opening's failure report, for tests that make it fail.
    Failed failed;
};

// Seeding from the clock is replaced by a fixed seed, so runs repeat.
class SeededRandom : public RandomSource {
  public:
    explicit SeededRandom(unsigned seed = 1) : engine_(seed) {}
    void SeedFromClock() override {
        ++seeds;
        if (onSeed) onSeed();
    }
    int Draw(int lo, int hi) override {
        const int value = std::uniform_int_distribution<int>(lo, hi)(engine_);
        draws.push_back(value);
        return value;
    }
    int seeds = 0;
    std::vector<int> draws;
    // Runs at every seeding, for tests that check what has happened before a draw.
    std::function<void()> onSeed;

  private:
    std::mt19937 engine_;
};

class FakeMixer : public Mixer {
  public:
    bool OpenMixer(int selector) override {
        calls.push_back("open " + std::to_string(selector));
        if (onOpen) onOpen();
        return available;
    }
    void SetMixerVolume(long long left, long long right) override {
        calls.push_back("volume " + std::to_string(left) + " " + std::to_string(right));
    }
    void SetMixerMute(bool on) override { calls.push_back(on ? "mute on" : "mute off"); }
    void FinishMixer(int selector) override {
        calls.push_back("finish " + std::to_string(selector));
    }
    bool available = true;
    std::vector<std::string> calls;
    // Runs at every OpenMixer, for tests that check what has happened before it.
    std::function<void()> onOpen;
};

// A player whose state the test sets. Like the real one it raises PlayStateChange only when the
// state really changes: reporting the state it is already in raises nothing.
class FakePlayer : public MediaPlayer {
  public:
    std::string URL() const override { return url; }
    void setURL(const std::string& u) override {
        prepared.clear();
        url = u;
        urls.push_back(u);
    }
    int playState() const override { return state; }
    // As setURL and pause; what was cued is kept for the test.
    void cue(const std::string& u, double seconds, double length) override {
        setURL(u);
        calls.push_back("pause");
        cued = {seconds, length};
    }
    void play() override {
        prepared.clear();
        calls.push_back("play");
    }
    void pause() override {
        prepared.clear();
        calls.push_back("pause");
    }
    void stop() override {
        prepared.clear();
        calls.push_back("stop");
    }
    std::string currentPositionString() const override { return position; }
    double currentPosition() const override { return positionSeconds; }
    bool seek(double seconds) override {
        seeks.push_back(seconds);
        return lengthSeconds >= 0;
    }
    void setBalance(int b) override { balances.push_back(b); }
    void setReplayGain(const ReplayGainSetting& s) override { replayGains.push_back(s); }
    void setEqualiser(const Equalisation& e) override { equalisations.push_back(e); }
    void setSongGain(const std::string& u, const SongGain& g) override { songGains[u] = g; }
    int downloadProgress() const override { return download; }
    int bufferingProgress() const override { return buffering; }
    int bandWidth() const override { return band; }
    std::string durationString() const override { return duration; }
    double mediaLength() const override { return lengthSeconds; }
    std::string getItemInfo(const std::string& name) const override {
        const auto it = info.find(name);
        return it == info.end() ? std::string() : it->second;
    }
    std::string failure() const override { return failureText; }
    // As libmpv's playlist: taken only while something plays.
    void prepareNext(const std::string& u) override {
        if (state == Playing || state == Buffering) prepared = u;
    }
    void cancelPrepared() override { prepared.clear(); }

    void report(int newState) {
        if (newState == state) return;
        state = newState;
        emit PlayStateChange(newState);
    }
    // The playing medium reaches its end: the player moves on to the prepared one, as the real
    // player does, or ends and stops.
    void finishMedium() {
        if (prepared.empty()) {
            report(MediaEnded);
            report(Stopped);
            return;
        }
        url = prepared;
        prepared.clear();
        const size_t assigned = urls.size();
        emit MovedToPrepared();
        if (urls.size() != assigned) return;  // a slot has assigned something else
        report(Transitioning);
        report(Playing);
    }

    std::string url;
    std::vector<std::string> urls;
    int state = Undefined;
    std::vector<std::string> calls;
    std::string position, duration;
    double positionSeconds = -1, lengthSeconds = -1;
    std::vector<double> seeks;
    std::pair<double, double> cued{-1, -1};  // position and length
    int download = 0, buffering = 0, band = 0;
    std::vector<int> balances;
    std::vector<ReplayGainSetting> replayGains;
    std::map<std::string, SongGain> songGains;  // the latest given for each address
    std::vector<Equalisation> equalisations;
    std::map<std::string, std::string> info;
    std::string failureText;
    std::string prepared;
};

// Records what the program asks of the engine; the test sends the events.
class FakeTransferEngine : public TransferEngine {
  public:
    void StartTask(const TransferTask& task) override { started.push_back(task); }
    void StopTask(std::string&, int mode) override { stops.push_back(mode); }
    int64_t GetBytesReceived() const override { return received; }
    int64_t GetSpeed() const override { return speed; }
    void DestroyEngine() override {
        ++destroyed;
        if (destroyCount) ++*destroyCount;
        if (onDestroy) onDestroy();
    }

    std::vector<TransferTask> started;
    std::vector<int> stops;
    int64_t received = 0, speed = 0;
    int destroyed = 0;
    // Counted outside the engine, so that the count outlives it.
    int* destroyCount = nullptr;
    std::function<void()> onDestroy;
};
