/*
 * Sets the text and its mark together in one QMimeData, which the clipboard owns from then on.
 */
#include "ui/kit/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SecretClipboard::copy(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(hintFormat), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(data);
}
