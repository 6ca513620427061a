// The equaliser and ReplayGain settings: presets by name, what reaches the player, and what a
// later start reads back from the settings file.

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "playback/equaliser.h"
#include "playback/replay_gain.h"
#include "playback/settings_store.h"
#include "state/app_state.h"
#include "support/fakes.h"
#include "support/files.h"

namespace {

// One start of the program as far as these settings go: its own store reading the file.
struct Start {
    // The state's player settings are obtained from this start's fake player, so whatever Restore
    // and the setters apply is recorded there.
    Start() { state.playerSettings = ObtainSettings(player); }
    FakePlayer player;
    AppState state;
    IniSettingsStore store;
    // Members are built in declaration order, so player, state and store exist before equaliser
    // and replayGain take references to them.
    Equaliser equaliser{state, store};
    ReplayGain replayGain{state, store};
};

// QString::number drops trailing zeros, so a gain of 5.0 shows as "5" and the gains compare as "5
// 4 3 ...".
QString GainsText(const EqualiserGains& gains) {
    QStringList parts;
    for (double db : gains) parts << QString::number(db);
    return parts.join(' ');
}

// Steps as a user takes them in the window: "on", "off", "preamp -3", "band 0 7",
// "preset 摇滚", "save 名字", "delete 名字", "replaygain album -6 noclip".
void Take(Start& s, const QString& step) {
    // Words are split on single spaces, so a preset name used here cannot contain one; a step with
    // an unknown first word does nothing.
    const QStringList w = step.split(' ');
    if (w[0] == "on" || w[0] == "off") s.equaliser.SetOn(w[0] == "on");
    if (w[0] == "preamp") s.equaliser.SetPreamp(w[1].toDouble());
    if (w[0] == "band") s.equaliser.SetBand(w[1].toUInt(), w[2].toDouble());
    if (w[0] == "preset") QVERIFY(s.equaliser.ChoosePreset(w[1].toStdString()));
    if (w[0] == "save") QVERIFY(s.equaliser.SavePreset(w[1].toStdString()));
    if (w[0] == "delete") QVERIFY(s.equaliser.DeletePreset(w[1].toStdString()));
    // Any mode word other than off or album means Track; any fourth word other than "noclip" keeps
    // clipping prevention on.
    if (w[0] == "replaygain")
        s.replayGain.Set({w[1] == "off"     ? ReplayGainMode::Off
                          : w[1] == "album" ? ReplayGainMode::Album
                                            : ReplayGainMode::Track,
                          w[2].toDouble(), w[3] != "noclip"});
}

}  // namespace

class TestEqualiser : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;

  private slots:
    // Qt runs init before each test function: it points the user-scope INI path into the temporary
    // folder and removes the store's file, so every test starts with no settings.
    void init() {
        QVERIFY(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QFile::remove(IniSettingsStore().Location().c_str());
    }

    void firstStart() {
        Start s;
        s.equaliser.Restore();
        s.replayGain.Restore();
        // Restore hands the player exactly one equalisation and one ReplayGain setting, even when
        // no file exists.
        QCOMPARE(s.player.equalisations.size(), size_t(1));
        QCOMPARE(s.player.equalisations.back(), Equalisation{});
        QCOMPARE(s.player.replayGains.size(), size_t(1));
        // Track gain with clipping prevention until the user says otherwise.
        QCOMPARE(s.player.replayGains.back(), (ReplayGainSetting{ReplayGainMode::Track, 0, true}));
        // No preset is shown on a first start.
        QCOMPARE(s.equaliser.presetName(), std::string());
    }

    // What the user set, read back at the next start and handed to its player.
    void rememberedAcrossStarts_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("preamp");
        QTest::addColumn<QString>("gains");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("userPresets");
        // The ten gains of the 摇滚 preset.
        const QString flat = "0 0 0 0 0 0 0 0 0 0", rock = "5 4 3 1 -1 -1 1 3 4 5";
        QTest::newRow("a preset") << QStringList{"on", "preset 摇滚"} << true << 0.0 << rock
                                  << "摇滚" << QStringList{};
        // Moving band 9 to -2 changes only the last gain and clears the preset name.
        QTest::newRow("a band moved after a preset: no preset")
            << QStringList{"on", "preset 摇滚", "band 9 -2"} << true << 0.0
            << "5 4 3 1 -1 -1 1 3 4 -2"
            << "" << QStringList{};
        // Turning the equaliser off keeps the bands, the pre-amp and the preset name.
        QTest::newRow("off keeps the bands") << QStringList{"on", "preset 低音", "preamp -4", "off"}
                                             << false << -4.0 << "6 5 4 2 0 0 0 0 0 0"
                                             << "低音" << QStringList{};
        // 30 dB is held at 12 and -40 dB at -12.
        QTest::newRow("beyond the range: held at 12 dB")
            << QStringList{"on", "band 0 30", "preamp -40"} << true << -12.0
            << "12 0 0 0 0 0 0 0 0 0"
            << "" << QStringList{};
        // 我的 is saved with band 3 at 6. After 平直 is chosen and band 0 is moved, 第二 is saved.
        // Choosing 我的 again brings back exactly its saved bands, and the user presets are listed
        // in the order they were saved.
        QTest::newRow("the user's own presets, chosen by name")
            << QStringList{"on",       "band 3 6",  "save 我的",  "preset 平直",
                           "band 0 2", "save 第二", "preset 我的"}
            << true << 0.0 << "0 0 0 6 0 0 0 0 0 0"
            << "我的" << QStringList{"我的", "第二"};
        // Saving again under the same name keeps one entry with the newer gains. "on" is never
        // chosen, so the equaliser stays off.
        QTest::newRow("saved again under a name: replaced")
            << QStringList{"band 1 3", "save 我的", "band 1 -3", "save 我的"} << false << 0.0
            << "0 -3 0 0 0 0 0 0 0 0"
            << "我的" << QStringList{"我的"};
        // 第二 was saved last, so it is the preset shown, and it survives the deletion of 我的.
        QTest::newRow("a deleted preset is gone")
            << QStringList{"band 1 3", "save 我的", "save 第二", "delete 我的"} << false << 0.0
            << "0 3 0 0 0 0 0 0 0 0"
            << "第二" << QStringList{"第二"};
        // Deleting the preset shown clears the name but leaves its bands in place.
        QTest::newRow("the preset shown deleted: none shown")
            << QStringList{"band 1 3", "save 我的", "delete 我的"} << false << 0.0
            << "0 3 0 0 0 0 0 0 0 0"
            << "" << QStringList{};
        QTest::newRow("nothing set")
            << QStringList{} << false << 0.0 << flat << "" << QStringList{};
    }
    void rememberedAcrossStarts() {
        QFETCH(QStringList, steps);
        QFETCH(bool, on);
        QFETCH(double, preamp);
        QFETCH(QString, gains);
        QFETCH(QString, preset);
        QFETCH(QStringList, userPresets);
        {
            Start first;
            first.equaliser.Restore();
            for (const QString& step : steps) Take(first, step);
            // Every change reached the player at once.
            QCOMPARE(first.player.equalisations.back(), first.equaliser.current());
        }
        // The next start, with its own store, reads back what the first start wrote.
        Start next;
        next.equaliser.Restore();
        const Equalisation& e = next.equaliser.current();
        QCOMPARE(e.on, on);
        QCOMPARE(e.preampDb, preamp);
        QCOMPARE(GainsText(e.gainsDb), gains);
        QCOMPARE(QString::fromStdString(next.equaliser.presetName()), preset);
        QCOMPARE(next.player.equalisations.back(), e);
        QStringList names;
        for (const std::string& name : next.equaliser.PresetNames())
            if (next.equaliser.IsUserPreset(name)) names << QString::fromStdString(name);
        QCOMPARE(names, userPresets);
    }

    void replayGainRememberedAcrossStarts_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("untagged");
        QTest::addColumn<bool>("clip");
        // The untagged gain, -6, and clipping prevention, off, are both kept.
        QTest::newRow("album, -6, no clipping prevention")
            << "replaygain album -6 noclip" << int(ReplayGainMode::Album) << -6.0 << false;
        QTest::newRow("off") << "replaygain off 0 clip" << int(ReplayGainMode::Off) << 0.0 << true;
        // An untagged gain of 40 is held at 15.
        QTest::newRow("untagged beyond the range: held")
            << "replaygain track 40 clip" << int(ReplayGainMode::Track) << 15.0 << true;
    }
    void replayGainRememberedAcrossStarts() {
        QFETCH(QString, step);
        QFETCH(int, mode);
        QFETCH(double, untagged);
        QFETCH(bool, clip);
        const ReplayGainSetting expected{ReplayGainMode(mode), untagged, clip};
        {
            Start first;
            first.replayGain.Restore();
            Take(first, step);
            QCOMPARE(first.player.replayGains.back(), expected);
        }
        Start next;
        next.replayGain.Restore();
        QCOMPARE(next.replayGain.current(), expected);
        QCOMPARE(next.player.replayGains.back(), expected);
    }

    // Values a hand-edited or damaged file holds: each read as far as it makes sense.
    void damagedSettings_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("gains");
        QTest::addColumn<double>("preamp");
        QTest::addColumn<QStringList>("userPresets");
        const QString flat = "0 0 0 0 0 0 0 0 0 0";
        // Too few gains, or any gain that is not a number, makes the whole list fall back to flat
        // rather than reading part of it.
        QTest::newRow("too few gains") << "Equaliser/gains"
                                       << "1,2,3" << flat << 0.0 << QStringList{};
        QTest::newRow("a gain not a number")
            << "Equaliser/gains"
            << "1,2,3,4,5,6,7,8,9,x" << flat << 0.0 << QStringList{};
        // Each gain is read on its own and held within ±12 dB.
        QTest::newRow("gains beyond the range") << "Equaliser/gains"
                                                << "99,-99,0,0,0,0,0,0,0,0"
                                                << "12 -12 0 0 0 0 0 0 0 0" << 0.0 << QStringList{};
        QTest::newRow("pre-amp not a number") << "Equaliser/preamp"
                                              << "loud" << flat << 0.0 << QStringList{};
        // Only the first 好 is kept. 坏 has two gains, 摇滚 is a built-in name, and the second 好
        // repeats a name, so all three are dropped; the current gains stay flat.
        QTest::newRow("presets: broken lines, a built-in name and a repeat left out")
            << "Equaliser/presets"
            << "好\t1,1,1,1,1,1,1,1,1,1\n坏\t1,2\n摇滚\t0,0,0,0,0,0,0,0,0,0\n好\t2,2,2,2,2,2,2,2,2,"
               "2\n"
            << flat << 0.0 << QStringList{"好"};
    }
    void damagedSettings() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, gains);
        QFETCH(double, preamp);
        QFETCH(QStringList, userPresets);
        // The value is written through a separate store before Start exists, so Start's store
        // reads it from the file.
        IniSettingsStore().WriteText(key.toStdString(), value.toStdString());
        Start s;
        s.equaliser.Restore();
        QCOMPARE(GainsText(s.equaliser.current().gainsDb), gains);
        QCOMPARE(s.equaliser.current().preampDb, preamp);
        QStringList names;
        for (const std::string& name : s.equaliser.PresetNames())
            if (s.equaliser.IsUserPreset(name)) names << QString::fromStdString(name);
        QCOMPARE(names, userPresets);
    }

    void presetNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("a built-in preset's") << "摇滚";
        QTest::newRow("a line break") << "a\nb";
        QTest::newRow("a tab") << "a\tb";
    }
    void presetNamesRefused() {
        QFETCH(QString, name);
        Start s;
        s.equaliser.Restore();
        QVERIFY(!s.equaliser.SavePreset(name.toStdString()));
        // A refused name adds nothing: only the built-in presets are listed.
        QCOMPARE(s.equaliser.PresetNames().size(), BuiltInEqualiserPresets().size());
        // Built-in presets cannot be deleted, and choosing a name that does not exist is refused.
        QVERIFY(!s.equaliser.DeletePreset("摇滚"));
        QVERIFY(!s.equaliser.ChoosePreset("无此预设"));
    }
};

QTEST_MAIN(TestEqualiser)
#include "test_equaliser.moc"
