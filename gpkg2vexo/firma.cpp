// firma.cpp - the signature of an element feature (FNV-1a over its values).
#include "gpkg2vexo/firma.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace g2v {

namespace {

// FNV-1a: each byte is XORed into h, and h is then multiplied by the prime. The result depends on
// the order of the calls, so firma feeds the fields and vertices in a fixed order.
struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    // Hashes the integer's bytes as they lie in memory, so the digits depend on the host's byte
    // order.
    void i64(std::int64_t v) { bytes(&v, sizeof v); }
    void tag(char t) { bytes(&t, 1); }
};

// A value in hundredths; a value that is not a finite number hashes apart.
std::int64_t hundredths(double v) {
    // The 9e15 bound keeps v * 100 within the int64 range that llround needs. For example 0.125
    // becomes 12.5 and rounds to 13, because llround rounds halves away from zero.
    if (!std::isfinite(v) || std::fabs(v) > 9e15) return INT64_MIN;
    return std::llround(v * 100.0);
}

// The type tag comes first, then 'n' for an absent or null field, or 'v' and the value. An absent
// field and an empty string therefore hash apart. A string's length goes in before its bytes, so
// bytes cannot move between neighbouring fields without changing the hash.
void field(Hash& h, const OGRFeature& f, int i, char type) {
    h.tag(type);
    if (i < 0 || !f.IsFieldSetAndNotNull(i)) return h.tag('n');
    h.tag('v');
    if (type == 's') {
        const char* s = f.GetFieldAsString(i);
        std::size_t n = std::strlen(s);
        h.i64(static_cast<std::int64_t>(n));
        h.bytes(s, n);
    } else if (type == 'i') {
        h.i64(f.GetFieldAsInteger64(i));
    } else {
        h.i64(hundredths(f.GetFieldAsDouble(i)));
    }
}

void vertex(Hash& h, double x, double y, double z) {
    h.i64(hundredths(x));
    h.i64(hundredths(y));
    h.i64(hundredths(z));
}

}  // namespace

// A field the layer lacks keeps -1, and field() then hashes it as null.
FirmaFields firma_fields(const OGRFeatureDefn& d) {
    FirmaFields k;
    k.codigo = d.GetFieldIndex("codigo");
    k.referencias = d.GetFieldIndex("referencias");
    k.fecha = d.GetFieldIndex("fecha");
    k.hora = d.GetFieldIndex("hora");
    k.extension = d.GetFieldIndex("extension");
    k.crudo = d.GetFieldIndex("crudo");
    k.texto = d.GetFieldIndex("texto");
    k.altura = d.GetFieldIndex("altura");
    k.angulo = d.GetFieldIndex("angulo");
    k.firma = d.GetFieldIndex("firma");
    return k;
}

// The order below is fixed: nine fields, then the geometry. Changing the order changes every
// stored signature's match.
std::string firma(const OGRFeature& f, const FirmaFields& k) {
    Hash h;
    field(h, f, k.codigo, 's');
    field(h, f, k.referencias, 's');
    field(h, f, k.fecha, 'i');
    field(h, f, k.hora, 'i');
    field(h, f, k.extension, 's');
    field(h, f, k.crudo, 's');
    field(h, f, k.texto, 's');
    field(h, f, k.altura, 'd');
    field(h, f, k.angulo, 'd');
    const OGRGeometry* g = f.GetGeometryRef();
    if (!g) {
        h.tag('-');
    } else {
        // wkbFlatten drops the Z and M flags from the kind, so a 2D and a 3D point hash the same
        // kind tag.
        OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
        h.i64(t);
        if (t == wkbPoint) {
            auto* p = g->toPoint();
            if (p->IsEmpty()) h.tag('e');
            else vertex(h, p->getX(), p->getY(), p->getZ());
        } else if (t == wkbLineString) {
            auto* l = g->toLineString();
            h.i64(l->getNumPoints());
            for (int i = 0; i < l->getNumPoints(); ++i) vertex(h, l->getX(i), l->getY(i), l->getZ(i));
        } else {
            // Any other geometry is an edit; its kind alone tells it apart.
            h.i64(static_cast<std::int64_t>(g->getGeometryType()) + 1000);
        }
    }
    // h is written as 16 lowercase hexadecimal digits, most significant first: nibble i goes to
    // out[15 - i].
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i) out[15 - i] = digits[(h.h >> (4 * i)) & 15];
    return out;
}

}  // namespace g2v
