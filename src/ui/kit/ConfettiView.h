#pragma once

#include "ui/kit/ConfettiEmitter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

// A burst of confetti laid over a screen. A burst ends by itself after five seconds; style large
// thins out after two. Colours, intensity and style are fixed at creation.
class ConfettiView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 thinOutMs = 2000;
    static constexpr qint64 stopMs = 5000;
    static constexpr int frameIntervalMs = 16;

    ConfettiView(const QList<QColor> &colors, float intensity = 0.8f, ConfettiViewStyle style = ConfettiViewStyle::large,
                 QWidget *parent = nullptr);
    ~ConfettiView() override;

    // The caller's flag: true asks for a burst, false stops one. The view never changes it.
    void setActive(bool isActive);
    bool isBurstActive() const { return m_active; }

    void startConfetti();
    void stopConfetti();
    const ConfettiEmitter *emitter() const { return m_emitter.get(); }

    // Replaceable for tests: the seed of each burst's randomness and the millisecond clock.
    void setRandomSeed(quint32 seed) { m_seed = seed; }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Runs the scheduled steps and the particles up to a time of the clock.
    void advanceTo(qint64 nowMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ScheduledStep {
        qint64 dueMs;
        float birthRate;
        bool endsBurst;
    };
    void placeEmitter();
    void keepTicking();

    QList<QColor> m_colors;
    float m_intensity;
    ConfettiViewStyle m_style;
    std::unique_ptr<ConfettiEmitter> m_emitter;
    bool m_active = false;
    QList<ScheduledStep> m_steps;
    quint32 m_seed;
    std::function<qint64()> m_clock;
    qint64 m_lastAdvanceMs = 0;
    QTimer *m_frameTimer;
};
