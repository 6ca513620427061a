// ReplayGain and the equaliser as heard: a real libmpv plays generated, tagged songs into the
// PulseAudio null sink, and the sink's monitor is measured.

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>

#include "catalogue/subsonic_answer.h"
#include "playback/album_order.h"
#include "playback/equaliser.h"
#include "playback/mpv_player.h"
#include "support/audio_files.h"
#include "support/files.h"
#include "support/http_fixture.h"
#include "support/pulse_probe.h"
#include "support/sink_recording.h"

namespace {

// Every wait on the sink shares the sink-recording support's own timeout.
constexpr int kWaitMs = kSinkWaitMs;
// Every test song is a tone at this level, well below full scale so that +12 dB does not clip.
constexpr double kToneAmplitude = 0.1;
// The RMS of a sine is its peak over √2, so 0.1 gives about 0.0707, and 20·log10 of that is about
// −23.01 dB. RmsDb measures the same quantity, so an untagged tone at unity gain reads close to
// this.
const double kToneDb = 20 * std::log10(kToneAmplitude / std::numbers::sqrt2);
// The allowed gap in verifyHeardAt between the level heard and kToneDb plus the expected gain.
constexpr double kToleranceDb = 1;
// Each band's tone in the equaliser's test song.
constexpr double kBandToneAmplitude = 0.02;

using Tags = std::map<std::string, std::string>;

// A 60 s tone written by sox (Opus encoded from it by mpv), then tagged by TagLib as a tagging
// program would: Vorbis comments in FLAC and Opus, TXXX frames in MP3.
bool WriteSong(const QString& path, const Tags& tags) {
    // Opus is made in two steps: sox writes a WAV beside the target at path + ".wav", then mpv
    // encodes that WAV into the target. Every other extension is written by sox straight to
    // `path`.
    const bool opus = path.endsWith(".opus");
    const QString tone = opus ? path + ".wav" : path;
    if (QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", tone, "synth", "60", "sine",
                                  "440", "vol", QString::number(kToneAmplitude)}) != 0)
        return false;
    // The encode runs without the user's mpv config, so no local setting changes the output. A
    // non-zero exit fails the whole write.
    if (opus && QProcess::execute("mpv", {"--no-config", "--really-quiet", tone, "--o=" + path,
                                          "--oac=libopus"}) != 0)
        return false;
    // An untagged song is left exactly as sox or mpv wrote it.
    if (tags.empty()) return true;
    if (opus) {
        TagLib::Ogg::Opus::File file(path.toUtf8().constData());
        // Opus carries Vorbis-style comments, so the keys go in as fields under the names the rows
        // give.
        for (const auto& [key, value] : tags) file.tag()->addField(key, value);
        return file.save();
    }
    if (path.endsWith(".flac")) {
        TagLib::FLAC::File file(path.toUtf8().constData());
        // Passing true creates the Vorbis comment block when the fresh sox output has none.
        for (const auto& [key, value] : tags) file.xiphComment(true)->addField(key, value);
        return file.save();
    }
    // Anything that is neither Opus nor FLAC is treated as MP3. Each tag becomes its own user text
    // frame, with the key as description and the value as text.
    TagLib::MPEG::File file(path.toUtf8().constData());
    for (const auto& [key, value] : tags) {
        // addFrame hands the frame to the tag, so it is not deleted here.
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(key);
        frame->setText(value);
        file.ID3v2Tag(true)->addFrame(frame);
    }
    // Only the ID3v2 tag is saved.
    return file.save(TagLib::MPEG::File::ID3v2);
}

// One sine at the centre of every band, each at the same level.
std::string MakeBandsWav(double seconds) {
    // The sum is scaled by 32767 into 16-bit samples. Its peak is at most the band count times
    // 0.02, so it stays below full scale while there are fewer than 50 bands.
    const int rate = kSinkRecordingRate;
    return MakeStereoWav(static_cast<uint32_t>(seconds * rate), rate, [rate](uint32_t i) {
        double v = 0;
        for (int hz : kEqualiserBands)
            v += kBandToneAmplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
        return static_cast<int16_t>(std::lround(v * 32767));
    });
}

// Returns the mean square of one channel of interleaved stereo in dB, where 1.0 is full scale.
// Channel 0 is left and channel 1 is right.
double RmsDb(const std::vector<int16_t>& samples, int channel) {
    double sum = 0;
    const size_t frames = samples.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const double v = samples[2 * i + channel] / 32768.0;
        sum += v * v;
    }
    // The 1e-20 floor keeps the log finite for pure silence, which then reads −200 dB.
    return 10 * std::log10(std::max(sum / frames, 1e-20));
}

// The level in dB (full scale 0) of the sine at `hz` in one channel: Goertzel's filter over a
// whole number of seconds, where every band's frequency is a whole bin.
double ToneDb(const std::vector<int16_t>& samples, int channel, int hz) {
    // The length is cut down to whole seconds. With N = k·rate frames the bin spacing is rate/N =
    // 1/k Hz, so any whole-Hz band lands exactly on a bin and does not leak into its neighbours.
    // For example, 2.5 s of audio is cut to 2 s.
    const size_t frames = samples.size() / 2 / kSinkRecordingRate * kSinkRecordingRate;
    const double w = 2 * std::numbers::pi * hz / kSinkRecordingRate;
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        // This is the Goertzel recurrence: s[n] = x[n] + 2cos(w)·s[n−1] − s[n−2].
        const double s = samples[2 * i + channel] / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // This gives the squared magnitude of the DFT bin at w.
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // For a sine of peak A the bin magnitude is A·N/2, so this recovers A. A band tone of 0.02
    // gives 20·log10(0.02), about −33.98 dB. This is a peak level, unlike the RMS level that RmsDb
    // gives.
    const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / double(frames);
    return 20 * std::log10(std::max(amplitude, 1e-10));
}

using Spectrum = std::array<double, kEqualiserBands.size()>;

// Measures each equaliser band's tone in one channel, in the order of kEqualiserBands.
Spectrum BandsDb(const std::vector<int16_t>& samples, int channel) {
    Spectrum levels{};
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = ToneDb(samples, channel, kEqualiserBands[i]);
    return levels;
}

// Formats the band levels as "hz Hz level" to one decimal place, for failure messages and logs.
QString Describe(const Spectrum& levels) {
    QStringList parts;
    for (size_t i = 0; i < levels.size(); ++i)
        parts << QString("%1 Hz %2").arg(kEqualiserBands[i]).arg(levels[i], 0, 'f', 1);
    return parts.join(", ");
}

// The quietest 20 ms of a recording against its median, in dB: a gap in the sound is far below.
double QuietestStretchDb(const std::vector<int16_t>& samples) {
    // The window is 20 ms of frames times two interleaved channels. At 48000 Hz, for instance,
    // that is 960 frames, or 1920 samples.
    const size_t window = kSinkRecordingRate / 50 * 2;
    std::vector<double> levels;
    // The windows do not overlap, and any tail shorter than a window is dropped. Each window is
    // measured on the left channel only.
    for (size_t at = 0; at + window <= samples.size(); at += window)
        levels.push_back(
            RmsDb({samples.begin() + long(at), samples.begin() + long(at + window)}, 0));
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // The result is the lowest window's level minus the median window's level. The tests require
    // it to stay above −12 dB across an equaliser change.
    return sorted.front() - sorted[sorted.size() / 2];
}

}  // namespace

// One libmpv player, one sink, one HTTP fixture and one temporary directory are shared by every
// test. Songs written into the directory are reused by later rows and tests, because each is
// written only when its file is missing. Without PULSE_SERVER nothing is set up, so each test must
// call skipWithoutServer first.
class TestSoundShapingHeard : public QObject {
    Q_OBJECT

  private:
    QString sink_;
    // Emplaced in initTestCase and reset in cleanupTestCase.
    std::optional<SinkForRecording> sinkSet_;
    QTemporaryDir dir_;
    HttpFixture http_;
    // Built on the pulse output after the sink is in place, and destroyed before it.
    std::unique_ptr<MpvPlayer> player_;

    // Returns true after recording the skip, so the calling test must return straight away.
    bool skipWithoutServer() {
        if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return false;
        QTest::qSkip("PULSE_SERVER is not set: run through scripts/test.sh", __FILE__, __LINE__);
        return true;
    }

    // The player must reach Playing within the sink wait, or the test fails here.
    void play(const QString& address) {
        player_->setURL(address.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(player_->playState(), int(Playing), kWaitMs);
    }

    // All recording goes to the one sink named in initTestCase. The predicate decides which
    // recording counts as heard.
    template <typename Accept>
    std::optional<std::vector<int16_t>> awaitSound(int ms, Accept accept) {
        return AwaitSinkSound(sink_, ms, accept);
    }

    // The tone is heard `db` above its own level.
    void verifyHeardAt(double db) {
        // For db = −12 the target is about −23.01 − 12 = −35.01 dB on the left channel.
        const double expected = kToneDb + db;
        const auto heard = awaitSound(500, [expected](const std::vector<int16_t>& s) {
            return std::abs(RmsDb(s, 0) - expected) < kToleranceDb;
        });
        QVERIFY(heard);
        // Logs the gain actually heard relative to the untagged tone, next to the gain expected.
        qInfo("heard %.2f dB against the untagged tone, expected %.2f dB",
              RmsDb(*heard, 0) - kToneDb, db);
        // Repeats the check so that a failure message carries both levels.
        QVERIFY2(std::abs(RmsDb(*heard, 0) - expected) < kToleranceDb,
                 qPrintable(QString("heard %1 dB, expected %2 dB")
                                .arg(RmsDb(*heard, 0), 0, 'f', 2)
                                .arg(expected, 0, 'f', 2)));
    }

    // A song of a Subsonic answer, the second track of its album, served as `file`.
    std::pair<SongRef, QString> serverSong(const QString& file, const Tags& tags,
                                           const QString& replayGain) {
        // If the song cannot be written, an empty pair is returned. Callers catch this by checking
        // the address for emptiness.
        const QString path = dir_.filePath(file);
        if (!QFile::exists(path) && !WriteSong(path, tags)) return {};
        // Every file is served with the audio/flac type, whatever its extension.
        http_.serveBytes("/" + file.toStdString(), ReadFile(path.toStdString()), "audio/flac");
        // The row's replayGain text is spliced in as raw JSON, so the song parses with whatever
        // gain fields the row gives.
        const QString child = QString(R"({"id":"7","title":"Song","albumId":"al-1","track":2,)"
                                      R"("replayGain":%1})")
                                  .arg(replayGain);
        return {SubsonicSong(QJsonDocument::fromJson(child.toUtf8()).object()),
                QString::fromStdString(http_.url("/" + file.toStdString()))};
    }

  private slots:
    // The sink name comes from TAMBORO_TEST_SINK, falling back to tamboro_null.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) return;
        sink_ = qEnvironmentVariable("TAMBORO_TEST_SINK", "tamboro_null");
        sinkSet_.emplace(sink_);
        QVERIFY2(sinkSet_->ready(), "the test sink is not on the server");
        QVERIFY(dir_.isValid());
        http_.start();
        player_ = std::make_unique<MpvPlayer>("pulse");
    }

    // Each song at the level its tags and the setting say, the system volume untouched.
    void playsAtItsTaggedLevel_data() {
        // The `clip` column set to true holds the gain under the tagged peak, as the "+12 dB" rows
        // show. `untagged` is the gain the setting gives to songs without tags.
        QTest::addColumn<QString>("file");
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<bool>("overHttp");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("untagged");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<double>("expectedDb");
        QTest::addColumn<bool>("inAlbumOrder");
        // The modes are stored as ints because the data columns are typed as int.
        const int off = int(ReplayGainMode::Off), track = int(ReplayGainMode::Track),
                  album = int(ReplayGainMode::Album);
        const Tags minus12{{"REPLAYGAIN_TRACK_GAIN", "-12.00 dB"},
                           {"REPLAYGAIN_TRACK_PEAK", "0.1"}};
        // The track gain and album gain differ, so the level heard shows which one was applied.
        const Tags albumTags{{"REPLAYGAIN_TRACK_GAIN", "-3.00 dB"},
                             {"REPLAYGAIN_TRACK_PEAK", "0.1"},
                             {"REPLAYGAIN_ALBUM_GAIN", "-12.00 dB"},
                             {"REPLAYGAIN_ALBUM_PEAK", "0.1"}};
        // With a peak of 0.5 the gain can be at most 1/0.5 = 2 before clipping, which is
        // 20·log10(2) ≈ 6.02 dB.
        const Tags loud{{"REPLAYGAIN_TRACK_GAIN", "+12.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}};
        // clang-format off
        QTest::newRow("untagged") << "plain.flac" << Tags{} << false << track << 0.0 << true << 0.0 << false;
        QTest::newRow("untagged, -6 dB for untagged songs")
            << "plain.flac" << Tags{} << false << track << -6.0 << true << -6.0 << false;
        // A tagged song ignores the −6 dB untagged gain.
        QTest::newRow("Vorbis -12 dB") << "minus12.flac" << minus12 << false << track << -6.0 << true << -12.0 << false;
        QTest::newRow("Vorbis -12 dB, off") << "minus12.flac" << minus12 << false << off << -6.0 << true << 0.0 << false;
        QTest::newRow("untagged, off: no untagged gain")
            << "plain.flac" << Tags{} << false << off << -6.0 << true << 0.0 << false;
        // inAlbumOrder is the flag given to setSongGain. Only with it set does album mode use the
        // album gain.
        QTest::newRow("album mode, an album in order: the album gain")
            << "album.flac" << albumTags << false << album << 0.0 << true << -12.0 << true;
        QTest::newRow("album mode, a song on its own: the track gain")
            << "album.flac" << albumTags << false << album << 0.0 << true << -3.0 << false;
        QTest::newRow("track mode takes the track gain")
            << "album.flac" << albumTags << false << track << 0.0 << true << -3.0 << false;
        // When there is no album tag, album mode falls back to the track gain even in album order.
        QTest::newRow("album mode without album gain: the track's")
            << "minus12.flac" << minus12 << false << album << 0.0 << true << -12.0 << true;
        // The requested +12 dB is limited to the 6.02 dB that the 0.5 peak allows.
        QTest::newRow("+12 dB held to the peak") << "loud.flac" << loud << false << track << 0.0 << true << 6.02 << false;
        QTest::newRow("+12 dB, clipping allowed") << "loud.flac" << loud << false << track << 0.0 << false << 12.0 << false;
        QTest::newRow("ID3 TXXX -12 dB") << "minus12.mp3" << minus12 << false << track << 0.0 << true << -12.0 << false;
        // R128 gains count from a reference 5 dB below ReplayGain's: libmpv adds the 5 dB.
        QTest::newRow("Opus R128 -12 dB") << "minus12.opus" << Tags{{"R128_TRACK_GAIN", "-3072"}} << false << track << 0.0 << true << -7.0 << false;
        // The same tagged FLAC served over HTTP, so the tags are read from the stream.
        QTest::newRow("stream keeps its tags") << "minus12.flac" << minus12 << true << track << 0.0 << true << -12.0 << false;
        QTest::newRow("stream without tags: the untagged gain")
            << "plain.flac" << Tags{} << true << track << -6.0 << true << -6.0 << false;
        // clang-format on
    }
    void playsAtItsTaggedLevel() {
        if (skipWithoutServer()) return;
        QFETCH(QString, file);
        QFETCH(Tags, tags);
        QFETCH(bool, overHttp);
        QFETCH(int, mode);
        QFETCH(double, untagged);
        QFETCH(bool, clip);
        QFETCH(double, expectedDb);
        QFETCH(bool, inAlbumOrder);
        // Songs are written once and reused by later rows.
        const QString path = dir_.filePath(file);
        if (!QFile::exists(path)) QVERIFY(WriteSong(path, tags));
        // The sink volumes are read before playing, so they can be compared afterwards.
        const auto volumes = ReadSink(sink_);
        player_->setReplayGain({ReplayGainMode(mode), untagged, clip});
        QString address = path;
        if (overHttp) {
            http_.serveBytes("/" + file.toStdString(), ReadFile(path.toStdString()), "audio/flac");
            address = QString::fromStdString(http_.url("/" + file.toStdString()));
        }
        // The gain is registered for this exact address before it plays. The empty second member
        // means there is no server gain.
        player_->setSongGain(address.toStdString(), {inAlbumOrder, {}});
        play(address);
        verifyHeardAt(expectedDb);
        // Stops here when the level check has already failed, rather than adding a second failure.
        if (QTest::currentTestFailed()) return;
        // Applied in the player: the sink's volume is what it was.
        const auto after = ReadSink(sink_);
        QVERIFY(volumes && after);
        // Gain is applied inside the player, so the sink's volumes must be unchanged.
        QCOMPARE(after->volumes, volumes->volumes);
    }

    // A stream without gain tags of its own plays at the gain the server read from the file's,
    // the album's while its album plays in order.
    void streamPlaysAtTheServersGain_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("replayGain");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("clip");
        // afterTrackOne picks the track number of the previous song. The song itself is track 2,
        // so following track 1 counts as album order and following track 5 does not, as the rows
        // expect.
        QTest::addColumn<bool>("afterTrackOne");
        QTest::addColumn<double>("expectedDb");
        const int off = int(ReplayGainMode::Off), track = int(ReplayGainMode::Track),
                  album = int(ReplayGainMode::Album);
        const QString both = R"({"trackGain":-3,"trackPeak":0.1,"albumGain":-12,"albumPeak":0.1})";
        // clang-format off
        QTest::newRow("track gain") << "plain.flac" << R"({"trackGain":-12,"trackPeak":0.1})" << track << true << false << -12.0;
        // The file's own −12 dB tag is heard over the server's −3 dB.
        QTest::newRow("the stream's own tags win") << "minus12.flac" << R"({"trackGain":-3})" << track << true << false << -12.0;
        QTest::newRow("album in order: the album gain") << "plain.flac" << both << album << true << true << -12.0;
        QTest::newRow("album mode, on its own: the track gain") << "plain.flac" << both << album << true << false << -3.0;
        QTest::newRow("held to the peak") << "plain.flac" << R"({"trackGain":12,"trackPeak":0.5})" << track << true << false << 6.02;
        QTest::newRow("clipping allowed") << "plain.flac" << R"({"trackGain":12,"trackPeak":0.5})" << track << false << false << 12.0;
        // Without track or album gains, the server's fallbackGain is what the row expects to hear.
        QTest::newRow("the server's fallback gain") << "plain.flac" << R"({"fallbackGain":-6})" << track << true << false << -6.0;
        QTest::newRow("off") << "plain.flac" << both << off << true << true << 0.0;
        // clang-format on
    }
    void streamPlaysAtTheServersGain() {
        if (skipWithoutServer()) return;
        QFETCH(QString, file);
        QFETCH(QString, replayGain);
        QFETCH(int, mode);
        QFETCH(bool, clip);
        QFETCH(bool, afterTrackOne);
        QFETCH(double, expectedDb);
        const Tags minus12{{"REPLAYGAIN_TRACK_GAIN", "-12.00 dB"},
                           {"REPLAYGAIN_TRACK_PEAK", "0.1"}};
        const auto [song, address] =
            serverSong(file, file.startsWith("minus12") ? minus12 : Tags{}, replayGain);
        QVERIFY(!address.isEmpty());
        SongRef before = song;
        before.track = afterTrackOne ? 1 : 5;
        // The untagged gain is set to −20 dB. No row expects −20, so every row shows that the
        // server's gain is used in its place.
        player_->setReplayGain({ReplayGainMode(mode), -20, clip});
        // The song gain is derived from the Subsonic song and the previous song, then registered
        // for the address before it plays.
        player_->setSongGain(address.toStdString(), GainToPlay(song, before, std::nullopt));
        play(address);
        verifyHeardAt(expectedDb);
    }

    // A new setting reaches the song playing, its gain the server's still.
    void settingChangedWhileTheServersGainPlays() {
        if (skipWithoutServer()) return;
        const auto [song, address] =
            serverSong("plain.flac", {},
                       R"({"trackGain":-3,"trackPeak":0.1,"albumGain":-12,"albumPeak":0.1})");
        QVERIFY(!address.isEmpty());
        player_->setReplayGain({ReplayGainMode::Track, 0, true});
        // The first flag marks album order, so switching to album mode later should pick the
        // server's album gain.
        player_->setSongGain(address.toStdString(), {true, song.gain});
        play(address);
        verifyHeardAt(-3);
        // The setting changes while the song plays. The level heard moves from −3 dB to −12 dB,
        // and then to 0 dB when ReplayGain is off.
        player_->setReplayGain({ReplayGainMode::Album, 0, true});
        verifyHeardAt(-12);
        player_->setReplayGain({ReplayGainMode::Off, 0, true});
        verifyHeardAt(0);
    }

    // A song prepared to follow without a pause plays at its own gain, and at the setting as it is
    // when it starts.
    void preparedSongPlaysAtItsOwnGain() {
        if (skipWithoutServer()) return;
        // A 3 s tone plays first, so the prepared song takes over soon after.
        const QString first = dir_.filePath("short.flac");
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", first, "synth", "3",
                                           "sine", "440", "vol", QString::number(kToneAmplitude)}),
                 0);
        const auto [song, address] =
            serverSong("plain.flac", {},
                       R"({"trackGain":-3,"trackPeak":0.1,"albumGain":-12,"albumPeak":0.1})");
        QVERIFY(!address.isEmpty());
        player_->setReplayGain({ReplayGainMode::Track, 0, true});
        play(first);
        // The gain for the next song is registered before it is prepared.
        player_->setSongGain(address.toStdString(), {true, song.gain});
        player_->prepareNext(address.toStdString());
        // The setting changes after prepareNext and before the switch, yet the album gain of −12
        // dB is what must be heard.
        player_->setReplayGain({ReplayGainMode::Album, 0, true});
        // This waits until the player's URL becomes the prepared address, which happens once the 3
        // s song has run out.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(player_->URL()), address, kWaitMs);
        verifyHeardAt(-12);
    }

    // A preset chosen while the song plays reshapes the spectrum band by band, the sound never
    // stopping on the way.
    void presetReshapesTheSpectrum_data() {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<double>("preamp");
        for (const char* name : {"低音", "高音", "摇滚", "人声"})
            QTest::newRow(name) << QString::fromUtf8(name) << 0.0;
        QTest::newRow("平直 with -6 dB pre-amp") << QString::fromUtf8("平直") << -6.0;
    }
    void presetReshapesTheSpectrum() {
        if (skipWithoutServer()) return;
        QFETCH(QString, preset);
        QFETCH(double, preamp);
        // The 120 s band song is written once. It keeps playing across rows, because play() is
        // called only when it is not already playing.
        const QString path = dir_.filePath("bands.wav");
        if (!QFile::exists(path)) WriteFile(path.toStdString(), MakeBandsWav(120));
        // ReplayGain is off and the equaliser has no band gains and no pre-amp, so the spectrum
        // heard should be flat.
        player_->setReplayGain({ReplayGainMode::Off, 0, true});
        player_->setEqualiser({true, 0, {}});
        if (player_->URL() != path.toStdString() || player_->playState() != Playing) play(path);

        // Flat first: every band at the tone's own level.
        const double toneDb = 20 * std::log10(kBandToneAmplitude);
        // Every band must be within 1.5 dB of 20·log10(0.02), about −33.98 dB.
        const auto flat = awaitSound(1000, [toneDb](const std::vector<int16_t>& s) {
            const Spectrum levels = BandsDb(s, 0);
            return std::all_of(levels.begin(), levels.end(),
                               [toneDb](double db) { return std::abs(db - toneDb) < 1.5; });
        });
        QVERIFY(flat);
        const Spectrum before = BandsDb(*flat, 0);

        // The preset is looked up by the row's name, exactly as written.
        const auto& presets = BuiltInEqualiserPresets();
        const auto it = std::find_if(presets.begin(), presets.end(),
                                     [&](const auto& p) { return p.name == preset.toStdString(); });
        QVERIFY(it != presets.end());
        Spectrum wanted{};
        // The target for each band is the flat level measured, plus the pre-amp, plus the preset's
        // gain for that band. For example, −34.0 measured with −6 pre-amp and a 0 dB band gain
        // gives −40.0.
        for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = before[i] + preamp + it->gainsDb[i];

        // Recording starts 300 ms before the change, so the moment of change falls inside the 1500
        // ms collected.
        SinkRecorder across(sink_);
        QTest::qWait(300);
        player_->setEqualiser({true, preamp, it->gainsDb});
        const auto change = across.collect(1500);
        QVERIFY(change);
        // A dropout would put a 20 ms stretch far below the median. More than 12 dB below counts
        // as a gap.
        QVERIFY2(QuietestStretchDb(*change) > -12,
                 qPrintable(QString("a stretch %1 dB below the rest")
                                .arg(QuietestStretchDb(*change), 0, 'f', 1)));

        // Each band must land within 2 dB of its target.
        const auto shaped = awaitSound(1000, [&wanted](const std::vector<int16_t>& s) {
            const Spectrum levels = BandsDb(s, 0);
            for (size_t i = 0; i < levels.size(); ++i)
                if (std::abs(levels[i] - wanted[i]) > 2) return false;
            return true;
        });
        QVERIFY(shaped);
        const Spectrum after = BandsDb(*shaped, 0);
        qInfo(
            "change heard with its quietest 20 ms %.1f dB below the median; bands heard %s; "
            "wanted %s",
            QuietestStretchDb(*change), qPrintable(Describe(after)), qPrintable(Describe(wanted)));
        // Repeats the band check so that a failure message shows the bands heard and wanted.
        for (size_t i = 0; i < after.size(); ++i)
            QVERIFY2(std::abs(after[i] - wanted[i]) <= 2,
                     qPrintable("heard " + Describe(after) + "; wanted " + Describe(wanted)));
        QCOMPARE(player_->playState(), int(Playing));
    }

    // Turned on and off while a song plays, the sound goes on.
    void turnedOnAndOffWithoutAGap_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void turnedOnAndOffWithoutAGap() {
        if (skipWithoutServer()) return;
        QFETCH(bool, on);
        const QString path = dir_.filePath("bands.wav");
        if (!QFile::exists(path)) WriteFile(path.toStdString(), MakeBandsWav(120));
        // The preset at index 7 is used as `treble`. The equaliser starts in the opposite of the
        // row's final state.
        const auto& treble = BuiltInEqualiserPresets()[7];
        player_->setEqualiser({!on, 0, treble.gainsDb});
        play(path);
        // The recording starts only once sound is clearly heard, so it begins mid-playback rather
        // than during start-up.
        QVERIFY(awaitSound(500, [](const std::vector<int16_t>& s) { return RmsDb(s, 0) > -40; }));
        SinkRecorder across(sink_);
        QTest::qWait(300);
        player_->setEqualiser({on, 0, treble.gainsDb});
        const auto change = across.collect(1500);
        QVERIFY(change);
        QVERIFY2(QuietestStretchDb(*change) > -12,
                 qPrintable(QString("a stretch %1 dB below the rest")
                                .arg(QuietestStretchDb(*change), 0, 'f', 1)));
        const double toneDb = 20 * std::log10(kBandToneAmplitude);
        // Band index 9 should carry the preset's gain for that band only when the equaliser ends
        // up on.
        const double wanted16k = toneDb + (on ? treble.gainsDb[9] : 0);
        const auto heard = awaitSound(1000, [wanted16k](const std::vector<int16_t>& s) {
            return std::abs(BandsDb(s, 0)[9] - wanted16k) < 2;
        });
        QVERIFY(heard);
        QVERIFY2(std::abs(BandsDb(*heard, 0)[9] - wanted16k) < 2,
                 qPrintable(Describe(BandsDb(*heard, 0))));
    }

    // The channel balance and the equaliser on the chain together: the left channel alone,
    // still equalised; back in the centre, both channels are.
    void balanceWorksBesideTheEqualiser() {
        if (skipWithoutServer()) return;
        const QString path = dir_.filePath("bands.wav");
        if (!QFile::exists(path)) WriteFile(path.toStdString(), MakeBandsWav(120));
        const auto& bass = BuiltInEqualiserPresets()[6];
        // Confirms by name that index 6 is the preset named 低音.
        QCOMPARE(bass.name, std::string("低音"));
        player_->setEqualiser({true, 0, bass.gainsDb});
        if (player_->URL() != path.toStdString() || player_->playState() != Playing) play(path);
        const double toneDb = 20 * std::log10(kBandToneAmplitude);
        // Band 0 must show the preset's boost for it, and band 9 must stay at the tone's own
        // level, both within 2 dB.
        const auto boosted = [toneDb, &bass](const std::vector<int16_t>& s, int channel) {
            const Spectrum levels = BandsDb(s, channel);
            return std::abs(levels[0] - toneDb - bass.gainsDb[0]) < 2 &&
                   std::abs(levels[9] - toneDb) < 2;
        };
        // At balance 0 the right channel must fall below −60 dB while the left channel stays
        // equalised.
        player_->setBalance(0);
        auto heard = awaitSound(1000, [&](const std::vector<int16_t>& s) {
            return boosted(s, 0) && RmsDb(s, 1) < -60;
        });
        QVERIFY(heard);
        QVERIFY2(boosted(*heard, 0), qPrintable(Describe(BandsDb(*heard, 0))));
        QVERIFY(RmsDb(*heard, 1) < -60);
        // At balance 50 both channels must show the equalised shape.
        player_->setBalance(50);
        heard = awaitSound(
            1000, [&](const std::vector<int16_t>& s) { return boosted(s, 0) && boosted(s, 1); });
        QVERIFY(heard);
        QVERIFY2(boosted(*heard, 1), qPrintable(Describe(BandsDb(*heard, 1))));
    }

    void cleanupTestCase() {
        // The player goes before the sink it plays into.
        player_.reset();
        sinkSet_.reset();
    }
};

QTEST_MAIN(TestSoundShapingHeard)
#include "test_sound_shaping_heard.moc"
