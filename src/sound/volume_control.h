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

    void ApplyKnobVolume(int offset);
    void SetInitialVolume();
    void BeginVolumeDrag(int x);
    void EndVolumeDrag();
    void DragVolumeKnob(int x);
    // The knob's place from 0 (far left) to 1 (far right), and a move there that sets the
    // volume as a drag does.
    double KnobFraction() const;
    void MoveKnobTo(double fraction);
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
