// firma.h - the signature of an element feature: a hash of its geometry and of
// the fields that make its element. vexo2gpkg stores it in the field `firma`;
// gpkg2vexo computes it again to tell an untouched feature from an edited one.
#pragma once

#include <ogrsf_frmts.h>

#include <string>

namespace g2v {

/// Indices of the fields that the signature covers in one layer (-1: absent).
struct FirmaFields {
    int codigo = -1, referencias = -1, fecha = -1, hora = -1, extension = -1, crudo = -1;
    int texto = -1, altura = -1, angulo = -1, firma = -1;
};
FirmaFields firma_fields(const OGRFeatureDefn& defn);

/// 16 hexadecimal digits: code, references, date, time, extent words, raw
/// bytes, text, height and angle (in hundredths) and every vertex in whole
/// centimetres. Heights, angles and coordinates that round to the same
/// hundredths give the same signature.
std::string firma(const OGRFeature& f, const FirmaFields& k);

}  // namespace g2v
