#pragma once

#include <QList>
#include <QString>
#include <QUuid>

// One modifier key as a tooltip badge shows it.
struct KeyboardModifier {
    QUuid id = QUuid::createUuid();
    QString symbol;

    static const KeyboardModifier &command();
    static const KeyboardModifier &shift();
    static const KeyboardModifier &option();
};

// A command's shortcut as key badges: the modifiers in display order, then the key.
struct KeyboardShortcut {
    QList<KeyboardModifier> modifiers;
    QString key;
};

inline const KeyboardModifier &KeyboardModifier::command()
{
    static const KeyboardModifier value{QUuid::createUuid(), QStringLiteral("Ctrl")};
    return value;
}

inline const KeyboardModifier &KeyboardModifier::shift()
{
    static const KeyboardModifier value{QUuid::createUuid(), QStringLiteral("Shift")};
    return value;
}

inline const KeyboardModifier &KeyboardModifier::option()
{
    static const KeyboardModifier value{QUuid::createUuid(), QStringLiteral("Alt")};
    return value;
}
