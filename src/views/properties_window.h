#pragma once

#include <QDialog>
#include <functional>

struct AppState;
class CatalogueSource;
class QLineEdit;
class QPushButton;
class TransparentLabel;

// The modal "文件属性" window: name, type, size, duration and source address of the medium the
// player holds, taken once when the window is created. The address is shown as the catalogue
// source shows it, without credentials.
class PropertiesWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PropertiesWindow(AppState& state, QWidget* parent = nullptr,
                              const CatalogueSource* source = nullptr);

    void FillPropertiesWindow();
    void ClosePropertiesWindow();

    TransparentLabel* 透明标签3;
    TransparentLabel* 透明标签1;
    TransparentLabel* 透明标签4;
    TransparentLabel* 透明标签5;
    TransparentLabel* 透明标签6;
    TransparentLabel* 透明标签2;
    TransparentLabel* 透明标签9;
    QLineEdit* 地址编辑框;
    QPushButton* 按钮1;

  private:
    AppState& state_;
    const CatalogueSource* source_;
};

// Creates the window, shows it modally and returns when it has been closed. Tests replace the
// modal run through `runModal`.
class PropertiesView {
  public:
    PropertiesView(AppState& state, const CatalogueSource& source)
        : state_(state), source_(source) {}
    void OpenPropertiesWindow();
    std::function<void(PropertiesWindow&)> runModal = [](PropertiesWindow& w) { w.exec(); };

  private:
    AppState& state_;
    const CatalogueSource& source_;
};
