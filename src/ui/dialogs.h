#pragma once

#include <string>
#include <vector>

// A standard file dialog as a control of the window: its title, filter and file name persist
// between uses, as the handlers read and write them.
struct CommonDialog {
    enum Kind { Open, Save };
    Kind kind = Open;
    std::string title;
    // Qt filter form, for example "音乐文件(MP3,WMA,WAV,MID) (*.wav *.mid *.mp3 *.wma)".
    std::string filter;
    std::string fileName;
    // One of `filter`'s entries, chosen when the dialog opens; empty: the first.
    std::string selectedFilter;
};

// Message boxes and file dialogs. The real one is modal Qt; tests inject answers.
class Dialogs {
  public:
    enum Icon { NoIcon, Exclamation };
    virtual ~Dialogs() = default;
    // An OK-only message box. An empty title leaves the toolkit's own.
    virtual void MessageBox(const std::string& text, const std::string& title, Icon icon) = 0;
    // Shows the dialog modally; on confirmation writes the chosen path into dialog.fileName and
    // returns true. A cancelled dialog keeps its file name. A save dialog asks before replacing an
    // existing file.
    virtual bool Show(CommonDialog& dialog) = 0;
    // An open dialog where several files may be chosen: on confirmation writes them, in the
    // order given, into `files` (the first also into dialog.fileName) and returns true.
    virtual bool ShowOpenFiles(CommonDialog& dialog, std::vector<std::string>& files) = 0;
};
