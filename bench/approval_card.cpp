// The table chat's approval card for a script of one-row INSERTs, 2,000 and 20,000 statements,
// offscreen, laid over the bottom of a chat panel of 350 x 900 as the panel places it: from the
// card's construction to the panel's first painted frame, and from a switch to dark to the next. Beside it in each round, a plain text view of the same script
// without colours, built and painted the same way: the peer its time is read against.

#include "PlainLoop.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/WriteApprovalCardView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr QSize panelSize(350, 900);
constexpr int rounds = 5;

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

// Placed as the chat panel places its card: at the panel's bottom, as tall as it needs for the
// width, reaching above the panel's top when it is taller; then the panel painted.
void showPainted(QWidget *panel, QWidget *view)
{
    const int width = panel->width() - 5;
    view->resize(width, 10);
    const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    view->setGeometry(4, panel->height() - 1 - height, width, height);
    view->show();
    panel->repaint();
    QApplication::processEvents();
}

double cardMilliseconds(QWidget *panel, const QString &text, NotificationCenter &notifications)
{
    QElapsedTimer timer;
    timer.start();
    WriteApprovalCardView card(text, QStringLiteral("Bench \u00B7 main"), notifications, panel);
    showPainted(panel, &card);
    return elapsedMilliseconds(timer);
}

double recolourMilliseconds(QWidget *panel, const QString &text, NotificationCenter &notifications,
                            AppearanceService &appearance)
{
    WriteApprovalCardView card(text, QStringLiteral("Bench \u00B7 main"), notifications, panel);
    showPainted(panel, &card);
    QElapsedTimer timer;
    timer.start();
    appearance.setMode(AppearanceMode::dark);
    panel->repaint();
    QApplication::processEvents();
    const double milliseconds = elapsedMilliseconds(timer);
    appearance.setMode(AppearanceMode::light);
    return milliseconds;
}

double plainMilliseconds(QWidget *panel, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    SidebarValueTextView view(panel);
    view.setReadOnly(true);
    view.setPlainText(text);
    showPainted(panel, &view);
    return elapsedMilliseconds(timer);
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
    QWidget panel;
    panel.resize(panelSize);
    panel.show();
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
        FrameRounds built, recoloured;
        for (int round = 0; round < rounds; ++round) {
            const double plain = plainMilliseconds(&panel, text);
            built.add(cardMilliseconds(&panel, text, notifications), plain);
            recoloured.add(recolourMilliseconds(&panel, text, notifications, appearance), plain);
        }
        const QByteArray what = QStringLiteral("card of %1 statements shown").arg(size.statements).toUtf8();
        const QByteArray recolour = QStringLiteral("card of %1 statements recoloured dark").arg(size.statements).toUtf8();
        pass = built.report(what.constData(), size.targetMilliseconds, "the plain text view") && pass;
        pass = recoloured.report(recolour.constData(), size.targetMilliseconds, "the plain text view") && pass;
    }
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
