#pragma once
// A window's control found by its object name, as a user's tools (and a
// screen reader) find it, not through the window's members. A name that is
// missing or taken twice ends the test run at once with the reason: the test
// would otherwise go on with a null pointer or with the wrong control.

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace telvane::test {

template <class T> T* child(const QObject& parent, const char* name) {
    const QList<T*> found = parent.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1)
        qFatal("%s \"%s\" has %s %s named \"%s\"", parent.metaObject()->className(),
               qPrintable(parent.objectName()), found.isEmpty() ? "no" : "more than one",
               T::staticMetaObject.className(), name);
    return found.front();
}

} // namespace telvane::test
