#pragma once

struct AppState;
class Dialogs;
class MainWindow;
class MenuItem;

// The system volume knob, the mute button and the player's channel balance.
class VolumeControl {
  public:
    VolumeControl(AppState& state, MainWindow& window, Dialogs& dialogs)
        : state_(state), window_(window), dialogs_(dialogs) {}

    // Sets the volume the knob's place stands for (the same mapping for a drag, the keys, the
    // wheel, assistive tools and the media-player interface).
    void ApplyKnobVolume();
    void SetInitialVolume();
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
    // Opens the mixer, or tells the user that it cannot be opened.
    bool OpenMixerOrReport();

    AppState& state_;
    MainWindow& window_;
    Dialogs& dialogs_;
};
