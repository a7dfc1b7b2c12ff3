/*
 * A line edit that can force capitals and, in half-width katakana mode, turns a typed dot, slash
 * or full-width middle dot into the half-width one. Text arrives by two routes, key presses and
 * input method commits, and both make the same replacement.
 */
#include "ImeLineEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

namespace telvane {
namespace {

const QString kCodeDot = QStringLiteral("･");

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts it, so the edit shows the capitals. Only ASCII a to z
    // change; the length and the cursor position stay the same.
    State validate(QString& input, int&) const override {
        for (QChar& c : input) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        }
        return Acceptable;
    }
};

bool EntersCodeDot(const QString& text) {
    return text == QLatin1String(".") || text == QLatin1String("/") || text == QStringLiteral("・");
}

} // namespace

ImeLineEdit::ImeLineEdit(QWidget* parent) : QLineEdit(parent) {}

void ImeLineEdit::setUpperCase(bool on) {
    setValidator(on ? new UpperCaseValidator(this) : nullptr);
}

void ImeLineEdit::keyPressEvent(QKeyEvent* event) {
    // Sent before the key takes effect, and also for keys that are replaced below.
    emit keyDown(event->key(), event->modifiers());
    if (mode_ == InputMode::HalfWidthKatakana && !isReadOnly() && EntersCodeDot(event->text())) {
        insert(kCodeDot);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ImeLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (mode_ == InputMode::HalfWidthKatakana && EntersCodeDot(event->commitString())) {
        // The commit string is swapped in a new event that keeps the preedit text and the
        // replacement range, so the composition is otherwise undisturbed.
        QInputMethodEvent dot(event->preeditString(), event->attributes());
        dot.setCommitString(kCodeDot, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&dot);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

} // namespace telvane
