#include "sound/volume_control.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "playback/media_player.h"
#include "shell/app_state.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "sound/mixer.h"

namespace {

constexpr int kKnobMin = -48;
constexpr int kKnobMax = 12;
constexpr int kKnobWidth = 70;

// Halves round up.
long long RoundHalfUp(double value) {
    return static_cast<long long>(std::floor(value + 0.5));
}

}  // namespace

bool VolumeControl::OpenMixerOrReport() {
    if (window_.系统音量.OpenMixer(4)) return true;
    dialogs_.MessageBox("系统音量打开失败!", "", Dialogs::Exclamation);
    return false;
}

void VolumeControl::ApplyKnobVolume(int offset) {
    if (!OpenMixerOrReport()) return;
    Mixer& mixer = window_.系统音量;
    const double level = window_.音量拖动->left() + offset;
    mixer.SetMixerVolume(RoundHalfUp(level * 1322), RoundHalfUp(level * 1322.75));
    mixer.FinishMixer(2);
}

void VolumeControl::SetInitialVolume() {
    ApplyKnobVolume(38);
}

void VolumeControl::BeginVolumeDrag(int x) {
    state_.volumeDragging = 1;
    state_.volumeDragLastX = x;
    window_.音量拖动->grabMouse();
}

void VolumeControl::EndVolumeDrag() {
    state_.volumeDragging = 0;
    window_.音量拖动->releaseMouse();
}

void VolumeControl::DragVolumeKnob(int x) {
    if (state_.volumeDragging == 0) return;
    if (x >= kKnobWidth) return;
    if (x < state_.volumeDragLastX)
        StepVolumeKnob(-1);
    else
        StepVolumeKnob(x > kKnobMax && x > state_.volumeDragLastX ? 1 : 0);
}

void VolumeControl::StepVolumeKnob(int step) {
    PictureButton& knob = *window_.音量拖动;
    if (step < 0 && knob.left() >= kKnobMin + 1)
        knob.setLeft(knob.left() - 1);
    else if (step > 0 && knob.left() < kKnobMax)
        knob.setLeft(knob.left() + 1);
    // Repaint the knob now; further moves may run here too, so the volume is read afterwards.
    QCoreApplication::processEvents();
    ApplyKnobVolume(48);
}

double VolumeControl::KnobFraction() const {
    return double(window_.音量拖动->left() - kKnobMin) / (kKnobMax - kKnobMin);
}

void VolumeControl::MoveKnobTo(double fraction) {
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    window_.音量拖动->setLeft(kKnobMin + int(RoundHalfUp(clamped * (kKnobMax - kKnobMin))));
    ApplyKnobVolume(48);
}

void VolumeControl::ToggleMute() {
    const bool muted = window_.图形按钮6->pressedState();
    if (!OpenMixerOrReport()) return;
    Mixer& mixer = window_.系统音量;
    mixer.SetMixerMute(muted);
    mixer.FinishMixer(2);
}

void VolumeControl::SelectChannel(int balance, MenuItem* item) {
    if (!state_.playerSettings) return;
    state_.playerSettings->setBalance(balance);
    for (MenuItem* channel : {window_.立体声, window_.左声道, window_.右声道})
        channel->setChecked(channel == item);
}
