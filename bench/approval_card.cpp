// The table chat's approval card for a script of one-row INSERTs, 2,000 and 20,000 statements,
// offscreen, laid over the bottom of a chat panel of 350 x 900 as the panel places it: from the
// card's construction to the panel's frame painted once the whole statement is in and laid out,
// and from a switch to dark to the same; beside each, the longest the main loop went without a
// turn meanwhile (the gaps between the ticks of a zero timer), which is how long the window could
// not answer.
// Then the panel dragged 100 pixels narrower in steps of 10, a step every 16 ms as a pointer moves:
// the slowest step from the new width to the panel's frame painted, the longest stall from the
// first step until the statement is laid out whole at the last width, and how long that took after
// the last step. Beside it in each round, a plain text view of the same script without colours,
// built, painted and dragged the same way: the peer its times are read against.

#include "PlainLoop.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/WriteApprovalCardView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr QSize panelSize(350, 900);
constexpr int rounds = 5;
constexpr double stallTargetMilliseconds = 100;
constexpr int dragSteps = 10;
constexpr int dragStepPixels = 10;
constexpr double pointerMoveMilliseconds = 16;
constexpr double resizeStepTargetMilliseconds = 50;

QString script(int statements)
{
    QStringList lines;
    lines.reserve(statements);
    for (int n = 1; n <= statements; ++n)
        lines.append(QStringLiteral("INSERT INTO journey_rows (id, name, qty) VALUES (%1, 'row %1', %2);").arg(n).arg(n % 97));
    return lines.join(u'\n');
}

double elapsedMilliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Places its view as the chat panel places its card: at its bottom, as tall as it needs for the
// width and no taller than the panel, the statement scrolling inside; again whenever its width or
// the view's height changes. The plain peer is held to the same height.
class ChatPanel : public QWidget {
public:
    using QWidget::QWidget;

    void setView(QWidget *view)
    {
        m_view = view;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    void place()
    {
        if (!m_view)
            return;
        const QRect room(4, 4, width() - 5, height() - 5);
        if (auto *card = qobject_cast<WriteApprovalCardView *>(m_view.data())) {
            card->placeIn(room);
            return;
        }
        auto *plain = static_cast<SidebarValueTextView *>(m_view.data());
        plain->setHeightLimit(room.height());
        const int height = plain->sizeHint().height();
        plain->setGeometry(room.x(), room.bottom() + 1 - height, room.width(), height);
    }

    QPointer<QWidget> m_view;
};

struct Timing {
    double total;
    double longestStall;
};

// A clock started with it, and the longest stretch the main loop went without a turn since.
class LoopStalls {
public:
    LoopStalls()
    {
        m_ticker.setInterval(0);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_ticker.start();
        m_clock.start();
    }

    double elapsed() const { return elapsedMilliseconds(m_clock); }
    // Counts the stretch up to now, as a turn of the loop would.
    void tick()
    {
        const double now = elapsed();
        m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
    }
    double longest() const { return m_longest; }
    void stop() { m_ticker.stop(); }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    double m_lastTick = 0;
    double m_longest = 0;
};

// Runs start, then the main loop until done holds, then paints the panel: the time from start to
// the painted frame, and the longest stretch the loop went without a turn.
Timing onTheLoop(QWidget *panel, const std::function<void()> &start, const std::function<bool()> &done)
{
    LoopStalls stalls;
    start();
    while (!done())
        QApplication::processEvents();
    panel->repaint();
    QApplication::processEvents();
    stalls.tick();
    return {stalls.elapsed(), stalls.longest()};
}

struct Drag {
    double slowestStep;
    double longestStall;
    double laidOutAfter;
};

// Drags the panel narrower step by step, then waits until laidOut holds; the panel is given its
// width back, untimed, once that holds.
Drag dragged(ChatPanel *panel, const std::function<bool()> &laidOut)
{
    LoopStalls stalls;
    double slowest = 0;
    for (int step = 1; step <= dragSteps; ++step) {
        const double start = stalls.elapsed();
        panel->resize(panelSize.width() - step * dragStepPixels, panelSize.height());
        // The panel places the card again once the statement's new height is known.
        QApplication::processEvents();
        panel->repaint();
        slowest = std::max(slowest, stalls.elapsed() - start);
        while (stalls.elapsed() - start < pointerMoveMilliseconds)
            QApplication::processEvents();
    }
    const double lastStep = stalls.elapsed();
    while (!laidOut())
        QApplication::processEvents();
    panel->repaint();
    QApplication::processEvents();
    stalls.tick();
    const Drag drag{slowest, stalls.longest(), stalls.elapsed() - lastStep};
    stalls.stop();
    panel->resize(panelSize);
    while (!laidOut())
        QApplication::processEvents();
    return drag;
}

Timing cardBuilt(ChatPanel *panel, const QString &text, NotificationCenter &notifications)
{
    std::unique_ptr<WriteApprovalCardView> card;
    const Timing timing = onTheLoop(
        panel,
        [&] {
            card = std::make_unique<WriteApprovalCardView>(text, QStringLiteral("Bench \u00B7 main"), notifications, panel);
            card->show();
            panel->setView(card.get());
        },
        [&] { return !card->isWritingStatement() && card->queryLabel()->isTextLaidOut(); });
    return timing;
}

Timing cardRecoloured(ChatPanel *panel, const QString &text, NotificationCenter &notifications,
                      AppearanceService &appearance)
{
    WriteApprovalCardView card(text, QStringLiteral("Bench \u00B7 main"), notifications, panel);
    card.show();
    panel->setView(&card);
    while (card.isWritingStatement() || !card.queryLabel()->isTextLaidOut())
        QApplication::processEvents();
    const Timing timing = onTheLoop(
        panel, [&] { appearance.setMode(AppearanceMode::dark); },
        [&] { return !card.isWritingStatement() && card.queryLabel()->isTextLaidOut(); });
    appearance.setMode(AppearanceMode::light);
    return timing;
}

Drag cardDragged(ChatPanel *panel, const QString &text, NotificationCenter &notifications)
{
    WriteApprovalCardView card(text, QStringLiteral("Bench \u00B7 main"), notifications, panel);
    card.show();
    panel->setView(&card);
    while (card.isWritingStatement() || !card.queryLabel()->isTextLaidOut())
        QApplication::processEvents();
    return dragged(panel, [&] { return card.queryLabel()->isTextLaidOut(); });
}

std::unique_ptr<SidebarValueTextView> plainView(ChatPanel *panel, const QString &text)
{
    auto view = std::make_unique<SidebarValueTextView>(panel);
    view->setReadOnly(true);
    // Kept in place at the bottom, as the card's statement is.
    view->setPinnedEdge(Qt::BottomEdge);
    view->setPlainText(text);
    view->show();
    panel->setView(view.get());
    return view;
}

Timing plainBuilt(ChatPanel *panel, const QString &text)
{
    std::unique_ptr<SidebarValueTextView> view;
    return onTheLoop(
        panel, [&] { view = plainView(panel, text); }, [&] { return view->isTextLaidOut(); });
}

Drag plainDragged(ChatPanel *panel, const QString &text)
{
    const std::unique_ptr<SidebarValueTextView> view = plainView(panel, text);
    while (!view->isTextLaidOut())
        QApplication::processEvents();
    return dragged(panel, [&] { return view->isTextLaidOut(); });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    // Inside a window, as in the program: the panel's resize reaches the card at once.
    QWidget window;
    window.resize(panelSize);
    ChatPanel panel(&window);
    panel.resize(panelSize);
    window.show();
    QApplication::processEvents();
    std::printf("approval_card: one-row INSERTs over a %d x %d panel, offscreen, %d alternating rounds (load %.1f)\n",
                panelSize.width(), panelSize.height(), rounds, loadAverage());
    bool pass = true;
    const struct {
        int statements;
        double targetMilliseconds;
    } sizes[] = {{2000, 500}, {20000, 3000}};
    for (const auto &size : sizes) {
        const QString text = script(size.statements);
        FrameRounds built, builtStall, recoloured, recolouredStall, resizeStep, resizeStall, resizeLaidOut;
        for (int round = 0; round < rounds; ++round) {
            const Timing plain = plainBuilt(&panel, text);
            const Timing card = cardBuilt(&panel, text, notifications);
            built.add(card.total, plain.total);
            builtStall.add(card.longestStall, plain.longestStall);
            const Timing recolour = cardRecoloured(&panel, text, notifications, appearance);
            recoloured.add(recolour.total, plain.total);
            recolouredStall.add(recolour.longestStall, plain.longestStall);
            const Drag plainDrag = plainDragged(&panel, text);
            const Drag cardDrag = cardDragged(&panel, text, notifications);
            resizeStep.add(cardDrag.slowestStep, plainDrag.slowestStep);
            resizeStall.add(cardDrag.longestStall, plainDrag.longestStall);
            resizeLaidOut.add(cardDrag.laidOutAfter, plainDrag.laidOutAfter);
        }
        const auto line = [&](const char *what) {
            return QStringLiteral("card of %1 statements %2").arg(size.statements).arg(QLatin1String(what)).toUtf8();
        };
        pass = built.report(line("shown").constData(), size.targetMilliseconds, "the plain text view") && pass;
        pass = builtStall.report(line("shown: longest stall").constData(), stallTargetMilliseconds, "the plain text view") && pass;
        pass = recoloured.report(line("recoloured dark").constData(), size.targetMilliseconds, "the plain text view") && pass;
        pass = recolouredStall.report(line("recoloured: longest stall").constData(), stallTargetMilliseconds, "the plain text view")
            && pass;
        pass = resizeStep.report(line("resized: slowest step").constData(), resizeStepTargetMilliseconds, "the plain text view")
            && pass;
        pass = resizeStall.report(line("resized: longest stall").constData(), resizeStepTargetMilliseconds, "the plain text view")
            && pass;
        pass = resizeLaidOut.report(line("resized: laid out whole").constData(), size.targetMilliseconds, "the plain text view")
            && pass;
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
