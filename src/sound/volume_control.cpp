/*
 * Maps the volume knob's place to a system mixer volume and applies it, for drags, single steps, a
 * requested fraction, start-up and the mute button. Each change is one open, set and finish cycle
 * on the window's mixer through ChangeMixer. The start-up change runs on mixerThread_ and is
 * counted in pending_. Every later change first waits for that thread, so only one thread uses the
 * mixer at a time. A failed open shows a message box unless Stop has run.
 */
#include "sound/volume_control.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "sound/mixer.h"
#include "state/app_state.h"
#include "state/media_player.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// Knob places run from kKnobMin to kKnobMax inclusive, 61 in all; a drag ignores any x of
// kKnobWidth or more.
constexpr int kKnobMin = -48;
constexpr int kKnobStart = -13;
constexpr int kKnobMax = 12;
constexpr int kKnobWidth = 70;
constexpr double kFullScale = 65535;
// The volume the knob's starting place sets, left and right.
constexpr double kStartVolume[2] = {33050, 33069};

// Halves round up.
long long RoundHalfUp(double value) {
    // floor(v + 0.5): 2.5 gives 3, and -2.5 gives -2.
    return static_cast<long long>(std::floor(value + 0.5));
}

// One channel's volume at a knob place: straight lines through silence at the far left, the
// start-up volume at the starting place and full scale at the far right, so that every step
// moves the volume its way and the first move of a drag does not jump.
long long ChannelVolume(int knobLeft, int channel) {
    const double start = kStartVolume[channel];
    // The lower line spans 35 places. For channel 0 at place -30 it gives 33050 * 18 / 35 =
    // 16997.14, which rounds to 16997. Place -48 gives 0, and place 12 gives exactly 65535.
    if (knobLeft <= kKnobStart)
        return RoundHalfUp(start * (knobLeft - kKnobMin) / (kKnobStart - kKnobMin));
    return RoundHalfUp(start +
                       (kFullScale - start) * (knobLeft - kKnobStart) / (kKnobMax - kKnobStart));
}

}  // namespace

bool VolumeControl::ChangeMixer(Mixer& mixer, const std::function<void(Mixer&)>& set) {
    // FinishMixer runs only after a successful open.
    if (!mixer.OpenMixer(4)) return false;
    set(mixer);
    mixer.FinishMixer(2);
    return true;
}

void VolumeControl::ReportMixerFailure() {
    dialogs_.MessageBox("系统音量打开失败!", "", Dialogs::Exclamation);
}

void VolumeControl::ChangeOrReport(const std::function<void(Mixer&)>& set) {
    // Blocks until the start-up change has returned, however long its mixer takes.
    mixerThread_.waitForDone();
    if (!ChangeMixer(window_.系统音量, set)) ReportMixerFailure();
}

void VolumeControl::ApplyKnobVolume() {
    KnobButton& knob = *window_.音量拖动;
    knob.setValue(100 * VolumeFraction());
    ChangeOrReport([&knob](Mixer& mixer) {
        mixer.SetMixerVolume(ChannelVolume(knob.left(), 0), ChannelVolume(knob.left(), 1));
    });
}

void VolumeControl::SetInitialVolume() {
    KnobButton& knob = *window_.音量拖动;
    knob.setValue(100 * VolumeFraction());
    // Both volumes are computed here, so the worker thread reads no widget.
    const long long left = ChannelVolume(knob.left(), 0), right = ChannelVolume(knob.left(), 1);
    Mixer& mixer = window_.系统音量;
    // Counted before the task starts and uncounted on context_'s thread, so Settled stays false
    // for the whole round trip.
    ++pending_;
    mixerThread_.start([this, &mixer, left, right] {
        const bool opened = ChangeMixer(mixer, [=](Mixer& m) { m.SetMixerVolume(left, right); });
        QMetaObject::invokeMethod(
            &context_,
            [this, opened] {
                --pending_;
                // Once Stop has run, the outcome is dropped without a message.
                if (!opened && !stopped_) ReportMixerFailure();
            },
            Qt::QueuedConnection);
    });
}

void VolumeControl::Stop() {
    // Set before waiting, so an outcome still queued for context_ reports nothing.
    stopped_ = true;
    mixerThread_.waitForDone();
}

void VolumeControl::BeginVolumeDrag(int x) {
    state_.volumeDragging = 1;
    state_.volumeDragLastX = x;
    // The grab keeps move events arriving after the pointer leaves the knob.
    window_.音量拖动->grabMouse();
}

void VolumeControl::EndVolumeDrag() {
    state_.volumeDragging = 0;
    window_.音量拖动->releaseMouse();
}

void VolumeControl::DragVolumeKnob(int x) {
    if (state_.volumeDragging == 0) return;
    // Moves are compared with the x stored by BeginVolumeDrag; a step of 0 still reapplies the
    // volume.
    if (x >= kKnobWidth) return;
    if (x < state_.volumeDragLastX)
        StepVolumeKnob(-1);
    else
        StepVolumeKnob(x > kKnobMax && x > state_.volumeDragLastX ? 1 : 0);
}

void VolumeControl::StepVolumeKnob(int step) {
    PictureButton& knob = *window_.音量拖动;
    // These bounds keep the place within kKnobMin..kKnobMax.
    if (step < 0 && knob.left() >= kKnobMin + 1)
        knob.setLeft(knob.left() - 1);
    else if (step > 0 && knob.left() < kKnobMax)
        knob.setLeft(knob.left() + 1);
    // Repaint the knob now; further moves may run here too, so the volume is read afterwards.
    QCoreApplication::processEvents();
    ApplyKnobVolume();
}

double VolumeControl::VolumeFraction() const {
    // Only the left channel counts, so the start place gives 33050 / 65535, about 0.504.
    return ChannelVolume(window_.音量拖动->left(), 0) / kFullScale;
}

void VolumeControl::SetVolumeFraction(double fraction) {
    // NaN and infinities become 0, which sends the knob to its far left.
    const double wanted =
        (std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0) * kFullScale;
    int nearest = kKnobMin;
    // The strict comparison keeps the leftmost place on a tie. For 0.5, wanted is 32767.5: place
    // -13 is 282.5 off and place -14 (32106) is 661.5 off, so -13 wins.
    for (int left = kKnobMin; left <= kKnobMax; ++left)
        if (std::abs(double(ChannelVolume(left, 0)) - wanted) <
            std::abs(double(ChannelVolume(nearest, 0)) - wanted))
            nearest = left;
    window_.音量拖动->setLeft(nearest);
    ApplyKnobVolume();
}

void VolumeControl::ToggleMute() {
    // The mute follows the button's pressed state as read now.
    const bool muted = window_.图形按钮6->pressedState();
    ChangeOrReport([muted](Mixer& mixer) { mixer.SetMixerMute(muted); });
}

void VolumeControl::SelectChannel(int balance, MenuItem* item) {
    // Without player settings, neither the balance nor the menu checks change.
    if (!state_.playerSettings) return;
    state_.playerSettings->setBalance(balance);
    for (MenuItem* channel : {window_.立体声, window_.左声道, window_.右声道})
        channel->setChecked(channel == item);
}
