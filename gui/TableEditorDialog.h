#pragma once
// The code table editor "CW DataBase": a table's start and end signs and its
// entries, edited through the fields and commands and shown in the grid, saved
// to and loaded from a .CWD file.

#include "core/codetable/EditorTable.h"

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace telvane {
class CodeTable;
class ImeLineEdit;

class TableEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TableEditorDialog(telvane::CodeTable& codeTable, QWidget* parent = nullptr);

    void showEmptyTable();
    void registerEntry();
    void modifyEntry();
    void deleteEntry();
    void onCloseClicked();
    // True when the table was written.
    bool save();
    void load();
    void editCurrentRow();
    // row: the data row under the pointer (counted from 1), or -1 off the rows.
    void onGridPressed(int row);
    void onRowMenuShown();

    const telvane::EditorTable& entries() const { return entries_; }
    // Entries or signs changed since the window opened or last loaded or saved.
    bool hasUnsavedChanges() const;

public slots:
    // Closing with unsaved changes asks whether to save them first; the window
    // stays open when that is cancelled or the save does not succeed.
    void reject() override;
    bool pressedOffRows() const { return pressedOffRows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void showTable(); // the grid from the table
    void warn(const char* text);
    void warn(const QString& text);
    void showLimit(const telvane::ImeLineEdit* field);
    // Warns and focuses the empty field; false when neither field was empty.
    bool refusedInput(telvane::EditorTable::Outcome outcome);
    void markSaved();
    bool pressedOffRows_ = false;
    telvane::CodeTable& codeTable_;
    telvane::EditorTable entries_;
    QString saveFileName_;   // the completed name, offered again at the next save
    QString savedStartSign_; // the sign fields as last loaded or saved
    QString savedEndSign_;
    QList<QWidget*> rightColumn_;

    // The controls; tests find them by their object names.
    telvane::ImeLineEdit* characterEdit = nullptr; // character
    telvane::ImeLineEdit* codeEdit = nullptr;      // code
    telvane::ImeLineEdit* startSignEdit = nullptr; // start sign
    telvane::ImeLineEdit* endSignEdit = nullptr;   // end sign
    QPushButton* registerButton = nullptr;         // register
    QPushButton* modifyButton = nullptr;           // modify
    QPushButton* deleteButton = nullptr;           // delete
    QPushButton* closeButton = nullptr;            // close
    QPushButton* saveButton = nullptr;             // save
    QPushButton* loadButton = nullptr;             // load
    QTableWidget* entryGrid = nullptr;
    QLabel* inputHint = nullptr; // why a field took no more
    QMenu* rowMenu = nullptr;
    QAction* editAction = nullptr;   // popup: edit
    QAction* deleteAction = nullptr; // popup: delete
};

} // namespace telvane
