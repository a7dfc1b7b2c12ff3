#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace telvane {

enum class Border { Fixed, Sizeable };

// Caption, client size, border and the forms' common font.
void SetUpForm(QWidget& form, const QString& caption, int clientWidth, int clientHeight,
               Border border);

// Moves a top-level window to the centre of the screen it is on.
void CentreOnScreen(QWidget& window);

// An icon drawn from an SVG resource at the given size.
QIcon SvgIcon(const QString& resourcePath, int size);

} // namespace telvane
