#pragma once
// The main window: tool bar, language list, the two mode switches, the input
// field and the output label, with the handlers that convert, clear, copy, open
// the other windows and call help.

#include <QStringList>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QToolBar;
class QToolButton;

namespace telvane {
class ImeLineEdit;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;  // clear
    QToolButton* ToolButton2 = nullptr;  // convert
    QToolButton* ToolButton3 = nullptr;  // play
    QToolButton* ToolButton8 = nullptr;  // record
    QToolButton* ToolButton11 = nullptr; // CW receive
    QToolButton* ToolButton4 = nullptr;  // copy
    QToolButton* ToolButton6 = nullptr;  // sound options
    QToolButton* ToolButton12 = nullptr; // code table editor
    QToolButton* ToolButton5 = nullptr;  // help
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr; // the output: holds the current conversion result
    QLabel* Label3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    telvane::ImeLineEdit* Edit1 = nullptr;
    std::vector<QIcon> ImageList1;

    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void ToolButton8Click();
    void ToolButton11Click();
    void ToolButton6Click();
    void ToolButton12Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void Edit1Change();
    void Edit1KeyDown(int key);

    // The index of the selected language, or -1.
    int selectedLanguage() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    QToolButton* addToolButton(const char* name, const char* hint, int imageIndex, bool enabled);
    void setPlayButtons(bool playEnabled);
    void disablePlayButtons();
    void realTimeRun();
    bool centred_ = false;
    bool clearedDuringPlayback_ = false;    // a clear or mode switch came during it
    bool playButtonsAfterPlayback_ = false; // the state the label calls for at its end
};

extern MainWindow* Form1;
// The bare file names of the tables listed in ListBox1, in the same order.
extern QStringList LanguageFiles;
// Set while the play command runs.
extern bool Playing;

// Closes a table left open and opens the table of language `index` by its bare
// name, resolved against the current folder now; false when it cannot be
// opened (the table routines have shown their message).
bool openLanguageTable(int index);
