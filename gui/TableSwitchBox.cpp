#include "gui/TableSwitchBox.h"

#include "core/codetable/CodeTable.h"
#include "core/codetable/LoadedTable.h"
#include "core/settings/Settings.h"
#include "gui/LanguageList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QWidget>

namespace telvane {

TableSwitchBox::TableSwitchBox(QWidget* parent, const LanguageList& languages,
                               TableSwitchSetting& setting, const QString& prefix)
    : QObject(parent), languages_(languages), setting_(setting) {
    check = new QCheckBox(QStringLiteral("和欧切替 (ホレ/ラタ)"), parent);
    check->setObjectName(prefix + QStringLiteral("SwitchCheck"));
    check->setToolTip(QStringLiteral(
        "選択した言語で始め、切替先の開始符号 (ホレ) で切替先へ、終了符号 (ラタ) で戻ります"));
    tableChoice = new QComboBox(parent);
    tableChoice->setObjectName(prefix + QStringLiteral("SwitchTable"));
    tableChoice->setToolTip(QStringLiteral("切替先の言語"));
    tableChoice->addItems(languages.names());

    int chosen = languages.fileNames().indexOf(QFile::decodeName(setting.table.c_str()));
    if (chosen < 0)
        chosen = languages.fileNames().indexOf(QStringLiteral("JAPANESE.CWD"));
    if (chosen < 0 && languages.count() > 0)
        chosen = 0;
    tableChoice->setCurrentIndex(chosen);
    check->setChecked(setting.on && chosen >= 0);
    check->setEnabled(languages.count() > 0);
    tableChoice->setEnabled(check->isChecked());

    connect(check, &QCheckBox::toggled, this, [this](bool on) {
        tableChoice->setEnabled(on);
        store();
    });
    connect(tableChoice, &QComboBox::currentIndexChanged, this, [this] { store(); });
}

void TableSwitchBox::store() {
    setting_.on = check->isChecked();
    const int chosen = tableChoice->currentIndex();
    if (chosen >= 0 && chosen < languages_.count())
        setting_.table = QFile::encodeName(languages_.fileNames().at(chosen)).toStdString();
    emit changed();
}

TableSwitchBox::Use TableSwitchBox::load(int selected, LoadedTable& table,
                                         std::string& problem) const {
    const int chosen = tableChoice->currentIndex();
    if (!check->isChecked() || chosen < 0 || chosen >= languages_.count() || chosen == selected)
        return Use::None;
    const QString name = languages_.fileNames().at(chosen);
    if (table.load(QFile::encodeName(name).toStdString()))
        return Use::Loaded;
    problem = QStringLiteral("切替先のコード表 %1 を読み込めません（%2）")
                  .arg(name, QString::fromStdString(tableFailureReason(table.failure(), {})))
                  .toStdString();
    return Use::Failed;
}

} // namespace telvane
