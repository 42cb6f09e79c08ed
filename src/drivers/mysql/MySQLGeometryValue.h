#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// Spatial values: the server stores and sends a geometry as its SRID (4 bytes, little-endian)
// followed by its WKB; they are shown as WKT, as ST_AsText writes it, and written through
// ST_GeomFromText.
namespace mysql {

// A column type name (DATA_TYPE, or the protocol's name) of a spatial column.
bool isSpatialType(const QString &columnType);

// The WKT of a stored geometry, led by "SRID=n;" when its SRID n is not 0, so that the text keeps
// the whole value; none for bytes that hold no geometry the server writes.
std::optional<QString> geometryText(const char *bytes, size_t length);

// A geometry's text as shown, split into its WKT and its SRID (0 when the text names none).
struct GeometryText {
    QString wkt;
    quint32 srid = 0;
};
GeometryText splitGeometryText(const QString &text);

// A coordinate as the server writes it: the fewest digits that read back as the same double,
// with an exponent only for very large or small magnitudes ("1.5", "0.00001", "1e15", "1e-16").
QString coordinateText(double value);

} // namespace mysql
