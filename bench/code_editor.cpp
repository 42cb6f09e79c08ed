// Drives the code editor offscreen over a generated 10,000-line SQL file and reports: text set to
// first coloured frame; a letter typed in line 5,000, key to painted frame (median and 99th
// percentile); opening then closing a nested comment on line 1; and every frame while paging with
// wrapping on. Each figure is printed with its spread over repeated runs, its target and PASS or
// FAIL. Beside the first frame, in alternating rounds, the plain loop: the same screen of lines
// laid out and drawn by QTextLayout alone, with no colours, no line map and no document; beside
// each key, the edited line laid out and drawn the same way.

#include "PlainLoop.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/Theme.h"
#include "ui/editor/CodeViewEditing.h"
#include "ui/editor/language/EditorLanguage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

QString generatedSql(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0: text += QStringLiteral("SELECT c.id, c.name, count(*) AS orders_%1 -- line %1\n").arg(i); break;
        case 1: text += QStringLiteral("FROM customers c JOIN orders o ON o.customer_id = c.id\n"); break;
        case 2: text += QStringLiteral("WHERE o.created_at > '2024-01-%1' AND o.total >= %2.5\n").arg(i % 28 + 1).arg(i); break;
        case 3: text += QStringLiteral("GROUP BY c.id, c.name /* grouped by customer */\n"); break;
        default: text += QStringLiteral("HAVING count(*) >= 3 ORDER BY orders_%1 DESC LIMIT 50;\n").arg(i - 4); break;
        }
    }
    return text;
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The time this thread has run: on a machine loaded by others it leaves out the waits for a core.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Paints the whole viewport into an image.
void paintFrame(CodeView &view, QImage &frame)
{
    frame.fill(Qt::transparent);
    view.viewport()->render(&frame);
}

// Lets the window paint what the change made dirty, as the next frame does.
void paintPendingFrame()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Prints the median of the runs with its spread; true when the median is under the target.
bool report(const char *name, std::vector<double> runs, double target)
{
    std::sort(runs.begin(), runs.end());
    const double median = percentile(runs, 0.5);
    std::printf("%-44s median %7.2f ms  min %7.2f  max %7.2f  (n=%zu)  target < %.0f ms  %s\n", name, median,
                runs.front(), runs.back(), runs.size(), target, median < target ? "PASS" : "FAIL");
    return median < target;
}

// The screen's lines laid out and drawn plainly: what any text view pays for the same pixels.
double plainScreen(const QString &text, const QFont &font, QImage &frame)
{
    QElapsedTimer timer;
    timer.start();
    const QFontMetricsF metrics(font);
    const int rows = int(frame.height() / metrics.height()) + 1;
    frame.fill(Qt::white);
    QPainter painter(&frame);
    qsizetype start = 0;
    for (int row = 0; row < rows; ++row) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        QTextLayout layout(text.mid(start, end - start), font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(frame.width());
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        layout.draw(&painter, QPointF(40, row * metrics.height()));
        start = end + 1;
    }
    return milliseconds(timer);
}

// A key's plain loop: the edited line laid out and drawn by QTextLayout alone, wrapped at the width.
double plainLine(const QString &line, const QFont &font, QImage &frame)
{
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&frame);
    painter.fillRect(QRect(0, 0, frame.width(), 80), Qt::white);
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(frame.width() - 40);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(40, 0));
    return milliseconds(timer);
}

std::unique_ptr<CodeView> makeView(bool wrap)
{
    auto view = std::make_unique<CodeView>(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{wrap, false},
                                           CodeEditorTypes::IndentationConfiguration{}, Theme::standardLight(),
                                           nullptr, nullptr);
    view->resize(900, 700);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = generatedSql(10000);
    std::printf("code editor benchmark: %d lines, %lld UTF-16 units\n", 10000, static_cast<long long>(text.size()));

    std::vector<double> setRuns;
    std::vector<double> plainRuns;
    for (int run = 0; run < 7; ++run) {
        auto view = makeView(true);
        QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        view->setString(text);
        paintFrame(*view, frame);
        setRuns.push_back(milliseconds(timer));
        plainRuns.push_back(plainScreen(text, view->theme().font(), frame));
    }
    bool pass = report("text set to first coloured frame", setRuns, 80);
    std::sort(plainRuns.begin(), plainRuns.end());
    std::printf("%-44s median %7.2f ms  min %7.2f  max %7.2f  (the same rounds)\n", "  plain loop: the screen drawn by QTextLayout",
                percentile(plainRuns, 0.5), plainRuns.front(), plainRuns.back());

    auto view = makeView(true);
    view->setString(text);
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const qint64 line5000 = view->codeStorageDelegate()->lineMap.entry(5000)->range.location + 7;
    view->setSelectedRanges({{line5000, 0}});
    paintFrame(*view, frame);
    // The window shows the text before anyone types: its first paint is not the first key's.
    paintPendingFrame();
    std::vector<double> keystrokes;
    std::vector<double> keystrokesRun;
    std::vector<double> plainKeys;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double ran = threadMilliseconds();
        view->editing().insertText(QStringLiteral("x"));
        paintPendingFrame();
        keystrokes.push_back(milliseconds(timer));
        keystrokesRun.push_back(threadMilliseconds() - ran);
        const CharacterRange edited = view->codeStorageDelegate()->lineMap.entry(5000)->range;
        plainKeys.push_back(plainLine(view->string().mid(edited.location, edited.length), view->theme().font(), frame));
    }
    const bool keysPass = percentile(keystrokes, 0.99) < 4;
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f  (n=%zu)  target p99 < 4 ms  %s\n",
                "letter typed in line 5,000, key to frame", percentile(keystrokes, 0.5),
                percentile(keystrokes, 0.99), *std::max_element(keystrokes.begin(), keystrokes.end()),
                keystrokes.size(), keysPass ? "PASS" : "FAIL");
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f  (the same keys: this thread's own run time)\n",
                "  the same, time on a core", percentile(keystrokesRun, 0.5), percentile(keystrokesRun, 0.99),
                *std::max_element(keystrokesRun.begin(), keystrokesRun.end()));
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  (after each key, alternating); load average %.1f\n",
                "  plain loop: the line by QTextLayout", percentile(plainKeys, 0.5), percentile(plainKeys, 0.99),
                loadAverage());
    pass = keysPass && pass;

    std::vector<double> opening;
    std::vector<double> closing;
    for (int run = 0; run < 5; ++run) {
        auto commented = makeView(true);
        commented->setString(text);
        QImage commentFrame(commented->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        paintFrame(*commented, commentFrame);
        const qint64 start = commented->codeStorageDelegate()->lineMap.entry(1)->range.location;
        QElapsedTimer timer;
        timer.start();
        commented->editing().insertText(QStringLiteral("/*"), CharacterRange{start, 0});
        paintFrame(*commented, commentFrame);
        opening.push_back(milliseconds(timer));
        timer.restart();
        commented->editing().insertText(QStringLiteral("*/"), CharacterRange{start + 2, 0});
        paintFrame(*commented, commentFrame);
        closing.push_back(milliseconds(timer));
    }
    pass = report("opening a nested comment on line 1", opening, 100) && pass;
    pass = report("closing it again", closing, 30) && pass;

    std::vector<double> pages;
    view->setSelectedRanges({{0, 0}});
    view->setVerticalScrollPosition(0);
    const int page = view->viewport()->height();
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + page);
        paintFrame(*view, frame);
        pages.push_back(milliseconds(timer));
    }
    const double slowest = *std::max_element(pages.begin(), pages.end());
    std::printf("%-44s median %7.3f ms  p99 %7.3f ms  max %7.3f  (n=%zu)  target every frame < 16 ms  %s\n",
                "paging with wrapping on, per frame", percentile(pages, 0.5), percentile(pages, 0.99), slowest,
                pages.size(), slowest < 16 ? "PASS" : "FAIL");
    pass = slowest < 16 && pass;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
