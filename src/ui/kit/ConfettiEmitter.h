#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>

class QPainter;

enum class ConfettiViewStyle { large, small };

// One kind of confetti piece: the emitter-cell values of a colour, already scaled by intensity.
struct ConfettiCell {
    QColor color;
    float birthRate = 0;
    float lifetime = 0;
    float velocity = 0;
    float velocityRange = 0;
    float emissionLongitude = 0;
    float emissionRange = 0;
    float spin = 0;
    float spinRange = 0;
    float scale = 1;
    float scaleRange = 0;
    float scaleSpeed = 0;
    float contentsScale = 1;
    float orientationRange = 0;

    static ConfettiCell make(const QColor &color, ConfettiViewStyle style, float intensity);
};

// A line emitter of square pieces (10 × 10 pixels at contents scale 1, tinted per cell) that fly,
// spin and shrink without gravity. Deterministic for a seed; no widget, so it can be stepped alone.
class ConfettiEmitter {
public:
    static constexpr int pieceSide = 10;

    explicit ConfettiEmitter(quint32 seed);

    void setCells(const QList<ConfettiCell> &cells) { m_cells = cells; m_pendingBirths.fill(0, cells.size()); }
    const QList<ConfettiCell> &cells() const { return m_cells; }
    float birthRate() const { return m_birthRate; }
    void setBirthRate(float rate) { m_birthRate = rate; }
    // The line pieces start from: its centre and width (y downwards).
    void setLine(const QPointF &center, qreal width);
    QPointF lineCenter() const { return m_center; }
    qreal lineWidth() const { return m_width; }

    // Births for the elapsed time, then motion; pieces past their lifetime or scale go.
    void advance(qreal seconds);
    void paint(QPainter &painter) const;
    qsizetype liveParticleCount() const { return m_particles.size(); }

private:
    struct Particle {
        QPointF position;
        QPointF velocity;
        qreal angle;
        qreal spin;
        qreal scale;
        qreal scaleSpeed;
        qreal tilt; // how much of the piece faces the viewer, 0..1
        qreal age;
        qreal lifetime;
        qreal side;
        QColor color;
    };

    qreal uniform(qreal low, qreal high);
    void spawn(const ConfettiCell &cell);

    QRandomGenerator m_random;
    QList<ConfettiCell> m_cells;
    QList<qreal> m_pendingBirths;
    QList<Particle> m_particles;
    float m_birthRate = 1;
    QPointF m_center;
    qreal m_width = 0;
};
