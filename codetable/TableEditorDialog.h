#pragma once
// The code table editor "CW DataBase": a table's start and end signs and its
// entries, edited through the fields and commands and shown in the grid, saved
// to and loaded from a .CWD file.

#include "EditorTable.h"

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace telvane {
class ImeLineEdit;
}

class TableEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TableEditorDialog(QWidget* parent = nullptr);

    telvane::ImeLineEdit* Edit1 = nullptr; // character
    telvane::ImeLineEdit* Edit2 = nullptr; // code
    telvane::ImeLineEdit* Edit3 = nullptr; // start sign
    telvane::ImeLineEdit* Edit5 = nullptr; // end sign
    QPushButton* Button1 = nullptr;        // register
    QPushButton* Button2 = nullptr;        // modify
    QPushButton* Button3 = nullptr;        // delete
    QPushButton* Button4 = nullptr;        // close
    QPushButton* Button5 = nullptr;        // save
    QPushButton* Button6 = nullptr;        // load
    QTableWidget* StringGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Edit4 = nullptr;   // popup: edit
    QAction* Delete1 = nullptr; // popup: delete

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Edit4Click();
    // row: the data row under the pointer (counted from 1), or -1 off the rows.
    void StringGrid1MouseDown(int row);
    void PopupMenu1Popup();

    const telvane::EditorTable& table() const { return table_; }
    bool noRowFlag() const { return NoRowFlg; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void showTable(); // the grid from the table
    void warn(const char* text);
    // Warns and focuses the empty field; false when neither field was empty.
    bool refusedEmpty(telvane::EditorTable::Outcome outcome);
    bool NoRowFlg = false;
    telvane::EditorTable table_;
    QString saveFileName_; // the completed name, offered again at the next save
    QList<QWidget*> rightColumn_;
};

extern TableEditorDialog* Form6;
