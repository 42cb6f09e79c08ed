#pragma once

// Inline code in an answer: a small rounded chip drawn inside the line. The code text lives
// only in the chip's character format; the document holds one object character per chip.

#include <QObject>
#include <QTextObjectInterface>

class QFont;
class QTextDocument;

class InlineCodeChip : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;
    enum Property { codeTextProperty = QTextFormat::UserProperty + 1, codeFontProperty };

    // Registers the chip drawing on the document once; the handler lives as long as the document.
    static void install(QTextDocument *document);
    // The format of one chip character: the line font sets its height and baseline.
    static QTextCharFormat format(const QString &code, const QFont &codeFont, const QTextCharFormat &lineFormat);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    explicit InlineCodeChip(QObject *parent) : QObject(parent) {}
};
