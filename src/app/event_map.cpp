// Every binding of the program, one line a binding, in the order of the window's event map.
// A control or event not listed here has no handler.

#include <QShortcut>

#include "app/tamboro_app.h"
#include "ui/seek_line.h"

void TamboroApp::BindEvents() {
    // Every connection uses bindings_'s object as context, so all of them end when that object is
    // destroyed.
    const auto bind = [context = bindings_.get()](auto* sender, auto signal, auto handler) {
        QObject::connect(sender, signal, context, handler);
    };
    MainWindow& w = window;
    // The desktop's own close request (Alt+F4, a window manager's button) leaves like 关闭.
    bind(&w, &MainWindow::closeRequested, [this] { chrome.CloseProgram(); });
    // Moving the window calls chrome's handler, as each tray event does with its kind.
    bind(&w, &MainWindow::positionChanged, [this] { chrome.OnWindowMoved(); });
    bind(&w, &MainWindow::trayEvent, [this](int kind) { chrome.OnTrayEvent(kind); });
    bind(&w, &MainWindow::mouseMoved, [this] { chrome.ClearLabelHighlights(); });
    bind(&w, &MainWindow::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    // Dropped files go to the transport as local paths.
    bind(&w, &MainWindow::filesDropped,
         [this](const std::vector<std::string>& paths) { transport.AddLocalFiles(paths); });
    bind(w.时钟1, &Timer::tick, [] {});
    // Each Timer's tick drives a display refresh; a timer with several handlers calls them in the
    // order bound here.
    bind(w.播放下载时钟, &Timer::tick, [this] { playStateDisplay.ShowNetworkProgress(); });
    bind(w.播放下载标签, &MouseLabel::leftButtonDown, [this] { chrome.BeginWindowDrag(); });
    bind(w.播放下载标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    // Three handlers follow this tick in order: the position display, gapless preparation, and,
    // further down, the scrobbler.
    bind(w.实时时钟, &Timer::tick, [this] { playStateDisplay.ShowPlayPosition(); });
    bind(w.实时时钟, &Timer::tick, [this] { gaplessAdvance.PrepareWhenNearEnd(); });
    bind(w.进度透明标签, &MouseLabel::leftButtonDown, [this] { chrome.BeginWindowDrag(); });
    bind(w.进度透明标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    bind(w.停止下载标签, &MouseLabel::leftButtonDown, [this] { downloads.StopDownload(); });
    bind(w.下载透明标签, &MouseLabel::leftButtonDown, [this] { downloads.StartDownload(); });
    bind(w.下载提示透明标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    bind(w.下载时钟, &Timer::tick, [this] { downloads.ShowDownloadProgress(); });
    bind(w.刷新透明标签, &MouseLabel::leftButtonDown, [this] { startupLists.RefreshLists(); });
    bind(w.刷新透明标签, &MouseLabel::mouseMoved, [this] { chrome.HighlightRefreshLabel(); });
    bind(w.MP3切换时钟, &Timer::tick, [this] { autoAdvance.AdvanceToNextSong(); });
    // PlayStateChange reaches the display first, then gapless advance, then the scrobbler bound
    // near the end.
    bind(&w.MP3播放器, &MediaPlayer::PlayStateChange,
         [this] { playStateDisplay.OnPlayStateChange(); });
    bind(&w.MP3播放器, &MediaPlayer::PlayStateChange,
         [this] { gaplessAdvance.OnPlayStateChange(); });
    // Before the Transitioning that follows, so that every display shows the song now heard.
    bind(&w.MP3播放器, &MediaPlayer::MovedToPrepared,
         [this] { gaplessAdvance.OnMovedToPrepared(); });
    bind(w.打开图形按钮, &PictureButton::clicked, [this] { transport.OpenLocalFile(); });
    // A volume drag is begin on press with x, follow on each move with x, end on release.
    bind(w.音量拖动, &PictureButton::leftButtonDown, [this](int x) { volume.BeginVolumeDrag(x); });
    bind(w.音量拖动, &PictureButton::leftButtonUp, [this] { volume.EndVolumeDrag(); });
    bind(w.音量拖动, &PictureButton::mouseMoved, [this](int x) { volume.DragVolumeKnob(x); });
    // This button toggles mute.
    bind(w.图形按钮6, &PictureButton::clicked, [this] { volume.ToggleMute(); });
    bind(w.缓冲标签, &MouseLabel::leftButtonDown, [this] { chrome.BeginWindowDrag(); });
    bind(w.缓冲标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    bind(w.缓冲时钟, &Timer::tick, [this] { playStateDisplay.ShowBuffering(); });
    bind(w.暂停图形按钮, &PictureButton::clicked, [this] { transport.PlayOrPause(); });
    bind(w.停止图形按钮, &PictureButton::clicked, [this] { transport.StopPlayback(); });
    bind(w.标签8, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    // The keyword list opens from 图形按钮1; picking a keyword in 关键字框 searches it at once.
    bind(w.图形按钮1, &PictureButton::clicked, [this] { chrome.OpenKeywordList(); });
    bind(w.关键字框, &QComboBox::activated, [this] { lists.SearchPickedKeyword(); });
    bind(w.搜索透明标签, &MouseLabel::mouseMoved, [this] { chrome.HighlightSearchLabel(); });
    // The search label and Return in 搜索框 both run the same keyword search.
    bind(w.搜索透明标签, &MouseLabel::leftButtonDown, [this] { lists.SearchByKeyword(); });
    bind(w.提示标签, &MouseLabel::leftButtonDown, [this] { chrome.BeginWindowDrag(); });
    bind(w.提示标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    bind(w.小化图形按钮, &PictureButton::clicked, [this] { chrome.MinimiseWindow(); });
    bind(w.关闭图形按钮, &PictureButton::clicked, [this] { chrome.CloseProgram(); });
    bind(w.提示透明标签, &MouseLabel::leftButtonDown, [this] { chrome.BeginWindowDrag(); });
    bind(w.提示透明标签, &MouseLabel::rightButtonDown, [this] { chrome.PopUpMainMenu(); });
    // Right-clicking a row opens the list menu, not the main menu the labels open.
    bind(w.播放列表框, &ResultList::rowRightClicked, [this] { chrome.PopUpListMenu(); });
    // The user's choice of a row drops continuous play's prepared song before it can start.
    bind(w.播放列表框, &ResultList::rowDoubleClicked, [this] { gaplessAdvance.Cancel(); });
    bind(w.播放列表框, &ResultList::rowDoubleClicked, [this] { transport.PlaySelectedRow(); });
    // A selected row is shown in the search box, then gapless advance is told of it.
    bind(w.播放列表框, &ResultList::rowSelected, [this] { lists.ShowRowInSearchBox(); });
    bind(w.播放列表框, &ResultList::rowSelected, [this] { gaplessAdvance.OnRowSelected(); });
    // Any reset of the list's model drops the prepared song, whatever loaded the new list.
    bind(w.播放列表框->model(), &QAbstractItemModel::modelReset,
         [this] { gaplessAdvance.Cancel(); });
    // As with a double click, Cancel is bound before PlaySelectedRow, so it runs first.
    bind(w.试听项, &MenuItem::chosen, [this] { gaplessAdvance.Cancel(); });
    bind(w.试听项, &MenuItem::chosen, [this] { transport.PlaySelectedRow(); });
    bind(w.歌词项, &MenuItem::chosen, [this] { lyrics.OpenLyrics(); });
    bind(w.下载项, &MenuItem::chosen, [this] { downloads.StartDownload(); });
    bind(w.停止下载项, &MenuItem::chosen, [this] { downloads.StopDownload(); });
    // One binding per chart entry, with i captured by value so each item loads its own listId; 榜单项
    // is indexed alongside kChartMenu.
    for (size_t i = 0; i < kChartMenu.size(); ++i)
        bind(w.榜单项[i], &MenuItem::chosen,
             [this, i] { lists.LoadChartList(kChartMenu[i].listId); });
    // Choosing toggles the setting; the checkedChanged bindings below react to any change of it.
    bind(w.开启连播, &MenuItem::chosen, [this] { autoAdvance.ToggleContinuousPlay(); });
    bind(w.随即播放, &MenuItem::chosen, [this] { autoAdvance.ToggleRandomPlay(); });
    // Either setting changes which song comes next, from the menu or over MPRIS.
    bind(w.开启连播, &MenuItem::checkedChanged, [this] { gaplessAdvance.Cancel(); });
    bind(w.随即播放, &MenuItem::checkedChanged, [this] { gaplessAdvance.Cancel(); });
    bind(w.刷新项, &MenuItem::chosen, [this] { startupLists.RefreshLists(); });
    bind(w.显示项, &MenuItem::chosen, [this] { chrome.ShowFromTray(); });
    bind(w.隐藏项, &MenuItem::chosen, [this] { chrome.HideToTray(); });
    bind(w.退出项, &MenuItem::chosen, [this] { chrome.ExitProgram(); });
    bind(w.打开文件项, &MenuItem::chosen, [this] { transport.OpenLocalFile(); });
    bind(w.播放暂停项, &MenuItem::chosen, [this] { transport.PlayOrPause(); });
    bind(w.停止项, &MenuItem::chosen, [this] { transport.StopPlayback(); });
    // 立体声 passes 50, 左声道 0 and 右声道 100, each with its own item.
    bind(w.立体声, &MenuItem::chosen, [this] { volume.SelectChannel(50, window.立体声); });
    bind(w.左声道, &MenuItem::chosen, [this] { volume.SelectChannel(0, window.左声道); });
    bind(w.右声道, &MenuItem::chosen, [this] { volume.SelectChannel(100, window.右声道); });
    bind(w.属性项, &MenuItem::chosen, [this] { properties.OpenPropertiesWindow(); });
    bind(w.服务器设置项, &MenuItem::chosen, [this] { serverSettings.OpenServerSettings(); });
    bind(w.均衡器项, &MenuItem::chosen, [this] { equaliserView.OpenEqualiser(); });
    // Not a connection but a callback: each window the equaliser view makes gets the exit key from
    // chrome.
    equaliserView.windowMade = [this](QWidget& made) { chrome.GiveExitKey(made); };
    // Both the menu item and the shortcut open the library.
    bind(w.曲库项, &MenuItem::chosen, [this] { library.Open(); });
    bind(w.曲库键, &QShortcut::activated, [this] { library.Open(); });
    bind(w.搜索框, &QLineEdit::returnPressed, [this] { lists.SearchByKeyword(); });
    // Enter on a row follows the same order as a double click: cancel, then play.
    bind(w.播放列表框, &ResultList::rowEnterPressed, [this] { gaplessAdvance.Cancel(); });
    bind(w.播放列表框, &ResultList::rowEnterPressed, [this] { transport.PlaySelectedRow(); });
    // With nothing loaded yet, Space plays the chosen row rather than asking for a file.
    bind(w.播放列表框, &ResultList::spacePressed, [this] {
        // Undefined means nothing is loaded yet; any other state makes Space play or pause.
        if (window.MP3播放器.playState() != Undefined) return transport.PlayOrPause();
        gaplessAdvance.Cancel();
        transport.PlaySelectedRow();
    });
    // Wheel steps and the volume shortcuts below move the knob by the same step, 1 or -1 per
    // press.
    bind(w.音量拖动, &PictureButton::wheelTurned,
         [this](int step) { volume.StepVolumeKnob(step); });
    bind(w.音量拖动, &KnobButton::valueRequested,
         [this](double percent) { volume.SetVolumeFraction(percent / 100); });
    bind(w.播放暂停键, &QShortcut::activated, [this] { transport.PlayOrPause(); });
    // The back and forward keys seek by -5 and 5.
    bind(w.后退键, &QShortcut::activated, [this] { transport.SeekBy(-5); });
    bind(w.前进键, &QShortcut::activated, [this] { transport.SeekBy(5); });
    bind(w.音量加键, &QShortcut::activated, [this] { volume.StepVolumeKnob(1); });
    bind(w.音量减键, &QShortcut::activated, [this] { volume.StepVolumeKnob(-1); });
    bind(w.查找键, &QShortcut::activated, [this] { chrome.FocusSearchBox(); });
    bind(w.打开键, &QShortcut::activated, [this] { transport.OpenLocalFile(); });
    bind(w.均衡器键, &QShortcut::activated, [this] { equaliserView.OpenEqualiser(); });
    bind(w.下载键, &QShortcut::activated, [this] { downloads.StartDownload(); });
    bind(w.退出键, &QShortcut::activated, [this] { chrome.ExitProgram(); });
    // The menu key, Shift+F10 and the window's own menu-key signal all pop up the menu at the
    // focus.
    bind(w.菜单键, &QShortcut::activated, [this] { chrome.PopUpMenuAtFocus(); });
    bind(w.上档F10键, &QShortcut::activated, [this] { chrome.PopUpMenuAtFocus(); });
    bind(&w, &MainWindow::menuKeyPressed, [this] { chrome.PopUpMenuAtFocus(); });
    bind(w.播放进度条, &SeekLine::seekRequested,
         [this](double fraction) { transport.SeekToFraction(fraction); });
    // After a seek, the position is shown at once rather than at the next 实时时钟 tick.
    bind(&w.MP3播放器, &MediaPlayer::Seeked, [this] { playStateDisplay.ShowPlayPosition(); });
    bind(&w.MP3播放器, &MediaPlayer::PlayStateChange, [this] { scrobbler.OnPlayStateChange(); });
    // The scrobbler is the third handler of 实时时钟's tick, after the display and gapless
    // preparation.
    bind(w.实时时钟, &Timer::tick, [this] { scrobbler.OnTick(); });
    bind(w.收听记录项, &MenuItem::chosen, [this] { scrobbleSettings.OpenScrobbleSettings(); });
}
