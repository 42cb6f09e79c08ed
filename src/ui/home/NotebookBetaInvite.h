#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class StyledButton;

// The notebook invitation's hero band, 290 high: a warm gradient with two soft glows behind the
// greeting with its "BETA" badge and a still picture of the agent's prompt field. Each of the two
// is drawn shown or hidden (faded, a little lower and smaller; under reduce motion only faded).
class NotebookBetaInviteHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 290;

    explicit NotebookBetaInviteHero(QWidget *parent = nullptr);

    void setShowGreeting(bool show);
    void setShowPrompt(bool show);
    void setReduceMotion(bool reduce);
    bool showsGreeting() const { return m_showGreeting; }
    bool showsPrompt() const { return m_showPrompt; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPromptCard(QPainter &painter, const QRectF &card, bool dark) const;

    bool m_showGreeting = false;
    bool m_showPrompt = false;
    bool m_reduceMotion = false;
};

// The invitation's details: "Your new data teammate", the description, and "Cancel" and
// "Try Notebook" at the trailing edge. Hidden, it is transparent (and 14 lower unless reduce
// motion is on) but keeps its size. The buttons only call their callbacks.
class NotebookBetaInviteDetails : public QWidget {
    Q_OBJECT
public:
    explicit NotebookBetaInviteDetails(QWidget *parent = nullptr);

    std::function<void()> onDismiss;
    std::function<void()> onTryNotebook;

    void setRevealed(bool revealed);
    void setReduceMotion(bool reduce);
    bool isRevealed() const { return m_revealed; }
    StyledButton *cancelButton() const { return m_cancel; }
    StyledButton *tryNotebookButton() const { return m_tryNotebook; }

private:
    void applyReveal();

    bool m_revealed = false;
    bool m_reduceMotion = false;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    StyledButton *m_cancel = nullptr;
    StyledButton *m_tryNotebook = nullptr;
};
