#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <thread>
#include <vector>

#include "playback/file_tags.h"
#include "support/mapped_objects.h"
#include "support/tagged_audio.h"

// Tags are read through the tag module, found beside the executable as the program finds it.
class TestFileTags : public QObject {
    Q_OBJECT
  private slots:
    void loadsTheModuleAtTheFirstReadFromAnyThread();
};

// Nothing of the module is mapped until tags are first read; several workers reading at once
// load it once and each gets the file's tags.
void TestFileTags::loadsTheModuleAtTheFirstReadFromAnyThread() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("song.mp3").toStdString();
    QVERIFY(WriteTaggedAudio(path, 1.0, {"晨曲", "林雨", "夜行", {}}));
    QVERIFY(!Mapped("libtamboro-tags"));

    std::array<FileTags, 4> tags;
    {
        std::vector<std::jthread> readers;
        for (FileTags& read : tags)
            readers.emplace_back([&read, &path] { read = ReadFileTags(path); });
    }
    for (const FileTags& read : tags) {
        QCOMPARE(QString::fromStdString(read.title), QString("晨曲"));
        QCOMPARE(QString::fromStdString(read.artist), QString("林雨"));
    }
    QVERIFY(Mapped("libtamboro-tags"));
}

QTEST_MAIN(TestFileTags)
#include "test_file_tags.moc"
