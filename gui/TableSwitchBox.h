#pragma once
// The check box 「和欧切替 (ホレ/ラタ)」 and the table to switch to, chosen among
// the working folder's tables (JAPANESE when there is one). A window places
// the two controls; the box keeps the window's setting up to date and reads
// the chosen table for each conversion.

#include <QObject>
#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QWidget;

namespace telvane {

class LanguageList;
class LoadedTable;
struct TableSwitchSetting;

class TableSwitchBox : public QObject {
    Q_OBJECT
public:
    // The controls are children of `parent`, named prefix + "SwitchCheck" and
    // prefix + "SwitchTable"; the setting outlives the box.
    TableSwitchBox(QWidget* parent, const LanguageList& languages, TableSwitchSetting& setting,
                   const QString& prefix);

    QCheckBox* check = nullptr;
    QComboBox* tableChoice = nullptr;

    // What a conversion with the table of language `selected` switches to.
    enum class Use {
        None,   // the box is off, or the chosen table is the selected one
        Loaded, // `table` holds the table to switch to
        Failed  // it could not be read: `problem` says which and why
    };
    Use load(int selected, LoadedTable& table, std::string& problem) const;

signals:
    // The box or the table changed.
    void changed();

private:
    void store();

    const LanguageList& languages_;
    TableSwitchSetting& setting_;
};

} // namespace telvane
