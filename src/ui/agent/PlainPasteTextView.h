#pragma once

#include <QPlainTextEdit>

#include <functional>

// The composer's text: pastes only characters (never fonts, colours or links), turns Return into
// a callback and Shift+Return or Alt+Return into a line break.
class PlainPasteTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainPasteTextView(QWidget *parent = nullptr);

    // Return without Shift or Alt; Return never inserts a line break of its own.
    std::function<void()> onReturn;
    // After each edit the user made (typing, deleting, pasting, undoing); never for edits made
    // through editQuietly.
    std::function<void()> onUserEdit;

    // Runs an edit made in code, which is not reported as the user's.
    void editQuietly(const std::function<void()> &edit);

    // The text height the layout uses, in points.
    qreal usedHeight() const;
    // The text the key press being handled typed, while its edit is reported.
    const QString &typedText() const { return m_typedText; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void reportUserEdit();

    bool m_quiet = false;
    // Inside a key press or paste, which report their edit when they end.
    bool m_inEvent = false;
    bool m_editPending = false;
    QString m_typedText;
};
