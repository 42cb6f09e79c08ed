/*
 * Simulates square confetti pieces born along a horizontal line and draws them. Each advance adds
 * the births owed by the cells, moves, spins and shrinks the live pieces, then drops the spent
 * ones. Painting only reads that list, so nothing moves unless advance is called. Random values
 * come from one seeded generator, so the same seed and calls repeat the same shower.
 */
#include "ui/kit/ConfettiEmitter.h"

#include <QPainter>
#include <QtMath>

ConfettiCell ConfettiCell::make(const QColor &color, ConfettiViewStyle style, float intensity)
{
    constexpr float pi = float(M_PI);
    const float i = intensity;
    const bool large = style == ConfettiViewStyle::large;
    ConfettiCell cell;
    cell.color = color;
    cell.birthRate = 12 * i;
    cell.lifetime = 14 * i;
    cell.velocity = (large ? 350 : 70) * i;
    cell.velocityRange = (large ? 80 : 20) * i;
    cell.emissionLongitude = pi;
    cell.emissionRange = pi;
    cell.spin = 3.5f * i;
    cell.spinRange = 4 * i;
    cell.scale = 1;
    // At intensity 1 the starting scale falls between 0 and 2; spawn discards pieces that draw
    // zero or less.
    cell.scaleRange = i;
    cell.scaleSpeed = -0.1f * i;
    cell.contentsScale = large ? 1.5f : 3.0f;
    cell.orientationRange = pi;
    return cell;
}

ConfettiEmitter::ConfettiEmitter(quint32 seed) : m_random(seed) {}

void ConfettiEmitter::setLine(const QPointF &center, qreal width)
{
    m_center = center;
    m_width = width;
}

qreal ConfettiEmitter::uniform(qreal low, qreal high)
{
    return low + (high - low) * m_random.generateDouble();
}

void ConfettiEmitter::spawn(const ConfettiCell &cell)
{
    // Directions as on an upward y axis, so the cell's angles keep their meaning.
    const qreal direction = cell.emissionLongitude + uniform(-0.5, 0.5) * cell.emissionRange;
    const qreal speed = uniform(cell.velocity - cell.velocityRange, cell.velocity + cell.velocityRange);
    // Feeds the tilt, which narrows a piece to between 0.3 and 1 of its width, as if turned partly
    // edge-on, for its whole life.
    const qreal orientation = M_PI_2 + uniform(-1, 1) * cell.orientationRange;
    Particle particle{
        QPointF(m_center.x() + uniform(-0.5, 0.5) * m_width, m_center.y()),
        QPointF(speed * qCos(direction), -speed * qSin(direction)),
        uniform(0, 2 * M_PI),
        uniform(cell.spin - cell.spinRange, cell.spin + cell.spinRange),
        uniform(cell.scale - cell.scaleRange, cell.scale + cell.scaleRange),
        cell.scaleSpeed,
        0.3 + 0.7 * qAbs(qSin(orientation)),
        0,
        cell.lifetime,
        pieceSide / qreal(cell.contentsScale),
        cell.color,
    };
    if (particle.lifetime > 0 && particle.scale > 0)
        m_particles.append(particle);
}

void ConfettiEmitter::advance(qreal seconds)
{
    if (seconds <= 0)
        return;
    for (qsizetype c = 0; c < m_cells.size(); ++c) {
        // The fraction carries over between steps: 12 births a second over 1/60 s adds 0.2, so a
        // piece appears about every fifth step.
        m_pendingBirths[c] += qreal(m_cells[c].birthRate) * m_birthRate * seconds;
        for (; m_pendingBirths[c] >= 1; m_pendingBirths[c] -= 1)
            spawn(m_cells[c]);
    }
    for (Particle &p : m_particles) {
        p.age += seconds;
        p.position += p.velocity * seconds;
        p.angle += p.spin * seconds;
        p.scale += p.scaleSpeed * seconds;
    }
    // Shrinking can end a piece before its lifetime does: scale 0.5 at -0.1 a second is gone after
    // 5 seconds.
    m_particles.removeIf([](const Particle &p) { return p.age >= p.lifetime || p.scale <= 0; });
}

void ConfettiEmitter::paint(QPainter &painter) const
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const QTransform base = painter.transform();
    for (const Particle &p : m_particles) {
        // Each piece starts again from the caller's transform, because setTransform replaces the
        // current one.
        QTransform transform = base;
        transform.translate(p.position.x(), p.position.y());
        transform.rotateRadians(p.angle);
        transform.scale(p.scale * p.tilt, p.scale);
        painter.setTransform(transform);
        const qreal half = p.side / 2;
        painter.fillRect(QRectF(-half, -half, p.side, p.side), p.color);
    }
    painter.restore();
}
