#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>

struct AppState;
class Dialogs;
class MainWindow;
class MenuItem;
class Mixer;

// The system volume knob, the mute button and the player's channel balance.
class VolumeControl {
  public:
    VolumeControl(AppState& state, MainWindow& window, Dialogs& dialogs)
        : state_(state), window_(window), dialogs_(dialogs) {}

    // Sets the volume the knob's place stands for (the same mapping for a drag, the keys, the
    // wheel, assistive tools and the media-player interface).
    void ApplyKnobVolume();
    // Sets the volume of the knob's starting place on the mixer's own thread, so that start-up
    // never waits for a sound server that is missing or does not answer; a failure is reported
    // when its outcome comes back, after start-up has gone on.
    void SetInitialVolume();
    // No change of the mixer is on its way.
    bool Settled() const { return pending_ == 0; }
    // Waits for a change on its way and drops its report: nothing is told after the cleanup.
    void Stop();
    void BeginVolumeDrag(int x);
    void EndVolumeDrag();
    void DragVolumeKnob(int x);
    // The volume the knob stands for, from 0 (silent) to 1 (full scale), and a move of the knob
    // to the place nearest a volume, setting it as a drag does.
    double VolumeFraction() const;
    void SetVolumeFraction(double fraction);
    // Moves the knob one step up (+1) or down (-1) within its track, or not at all (0), and sets
    // the volume it then shows.
    void StepVolumeKnob(int step);
    void ToggleMute();
    void SelectChannel(int balance, MenuItem* item);

  private:
    // One change of the mixer: open, `set`, finish; false when the mixer could not be opened.
    static bool ChangeMixer(Mixer& mixer, const std::function<void(Mixer&)>& set);
    // A change on the window's thread: the start-up one ends first, so that the mixer is never
    // used from two threads at once and the later change is the one that stays.
    void ChangeOrReport(const std::function<void(Mixer&)>& set);
    void ReportMixerFailure();

    AppState& state_;
    MainWindow& window_;
    Dialogs& dialogs_;
    QObject context_;  // outcomes of the mixer's thread come back on the window's thread
    int pending_ = 0;
    bool stopped_ = false;
    // Last, so that it goes first: its end waits for a change still running.
    QThreadPool mixerThread_;
};
