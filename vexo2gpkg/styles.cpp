// styles.cpp - hand-written QML: lines coloured by group, texts as labels at
// their height and angle, surface labels showing their parcel number, error
// markers and topology problems in red with their message.
#include "vexo2gpkg/styles.h"

#include <cmath>
#include <cstdio>

namespace v2g {

namespace {

// The red shared by the marcas and topologia layers, in the "r,g,b,alpha" form that every colour
// in this file uses.
const char kRed[] = "227,26,28,255";

// A text as an XML attribute value.
std::string attr(const std::string& v) {
    std::string s;
    // Only these four characters are escaped. A single quote passes through unchanged because
    // every attribute here is written inside double quotes. For example, a<"b becomes
    // a&lt;&quot;b.
    for (char c : v) {
        switch (c) {
        case '"': s += "&quot;"; break;
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        default: s += c;
        }
    }
    return s;
}

// Only the value is escaped. The name is pasted in as it is, so callers must pass names without
// quotes or ampersands.
std::string opt(const char* name, const std::string& value) {
    return "<Option type=\"QString\" name=\"" + std::string(name) + "\" value=\"" + attr(value) + "\"/>";
}

// The width is read in millimetres because the unit is written as MM. Caps and joins are round, so
// thick segments meet without notches.
std::string line_layer(const std::string& colour, const char* width, const char* style = "solid") {
    return "<layer class=\"SimpleLine\" enabled=\"1\" locked=\"0\" pass=\"0\"><Option type=\"Map\">" +
           opt("line_color", colour) + opt("line_width", width) + opt("line_width_unit", "MM") +
           opt("line_style", style) + opt("capstyle", "round") + opt("joinstyle", "round") + "</Option></layer>";
}

// `name` is the key that a categorized renderer's category points to through its symbol attribute,
// so the two must match.
std::string line_symbol(const std::string& name, const std::string& colour, const char* width,
                        const char* style = "solid") {
    return "<symbol type=\"line\" name=\"" + name + "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">" +
           line_layer(colour, width, style) + "</symbol>";
}

// The outline takes the fill colour with zero width, so the marker is drawn in one flat colour.
// `alpha` applies to the whole symbol; textos passes "0.5" to fade its insertion dot.
std::string marker_symbol(const std::string& colour, const char* size, const char* shape = "circle",
                          const char* alpha = "1") {
    return std::string("<symbol type=\"marker\" name=\"0\" alpha=\"") + alpha +
           "\" clip_to_extent=\"1\" force_rhr=\"0\"><layer class=\"SimpleMarker\" enabled=\"1\" locked=\"0\" "
           "pass=\"0\"><Option type=\"Map\">" +
           opt("color", colour) + opt("outline_color", colour) + opt("outline_width", "0") + opt("name", shape) +
           opt("size", size) + opt("size_unit", "MM") + "</Option></layer></symbol>";
}

// A fill of "0,0,0,0" has zero alpha, which draws the outline alone. The hojas and parcel layers
// rely on this.
std::string fill_symbol(const std::string& fill, const std::string& outline, const char* width) {
    return "<symbol type=\"fill\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\"><layer "
           "class=\"SimpleFill\" enabled=\"1\" locked=\"0\" pass=\"0\"><Option type=\"Map\">" +
           opt("color", fill) + opt("style", "solid") + opt("outline_color", outline) + opt("outline_width", width) +
           opt("outline_width_unit", "MM") + opt("outline_style", "solid") + "</Option></layer></symbol>";
}

// Wraps one symbol in a single-symbol renderer, with no symbol levels and no ordering.
std::string single(const std::string& symbol) {
    return "<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\"><symbols>" +
           symbol + "</symbols></renderer-v2>";
}

// One data-defined property of a label: a field (type 2) or an expression (type 3).
std::string dd(const char* name, const char* field, const char* expression) {
    // Exactly one of `field` and `expression` is expected to be non-null. `field` is checked
    // first, and `expression` is used only when `field` is null.
    std::string s = std::string("<Option type=\"Map\" name=\"") + name +
                    "\"><Option type=\"bool\" name=\"active\" value=\"true\"/>";
    if (field) s += opt("field", field) + "<Option type=\"int\" name=\"type\" value=\"2\"/>";
    else s += opt("expression", expression) + "<Option type=\"int\" name=\"type\" value=\"3\"/>";
    return s + "</Option>";
}

// The defaults are black 9-point buffered text, with every label shown. Each layer in style_qml
// changes only the members that differ.
struct LabelStyle {
    const char* field = "";      ///< field name or expression
    bool expression = false;
    const char* colour = "0,0,0,255";
    const char* size = "9";
    const char* size_unit = "Point";
    int placement = 0;           ///< 0 around point, 1 over point, 2 along line, 8 free (polygon)
    int quadrant = 4;            ///< 2 above right, 4 over
    std::string dd_properties;   ///< data-defined properties, already formatted
    bool buffer = true;
    bool display_all = true;     ///< false: labels that would collide are left out
};

// Only the field text is escaped. Size, unit and colour go in raw, so they must already be valid
// attribute text. The font is fixed, and dd_properties is pasted into the "properties" map of the
// data-defined collection.
std::string labeling(const LabelStyle& l) {
    std::string s = "<labeling type=\"simple\"><settings calloutType=\"simple\"><text-style fieldName=\"";
    s += attr(l.field);
    s += std::string("\" isExpression=\"") + (l.expression ? "1" : "0") + "\" fontSize=\"" + l.size +
         "\" fontSizeUnit=\"" + l.size_unit + "\" textColor=\"" + l.colour +
         "\" fontFamily=\"DejaVu Sans\" textOpacity=\"1\" fontWeight=\"50\" fontItalic=\"0\" multilineHeight=\"1\">";
    if (l.buffer)
        s += "<text-buffer bufferDraw=\"1\" bufferSize=\"0.7\" bufferSizeUnits=\"MM\" bufferColor=\"255,255,255,255\" "
             "bufferOpacity=\"0.8\" bufferJoinStyle=\"128\" bufferNoFill=\"1\"/>";
    // An empty wrapChar means labels never wrap.
    s += "</text-style><text-format multilineAlign=\"0\" wrapChar=\"\"/>";
    s += "<placement placement=\"" + std::to_string(l.placement) + "\" quadOffset=\"" + std::to_string(l.quadrant) +
         "\" dist=\"0\" distUnits=\"MM\" rotationUnit=\"AngleDegrees\" preserveRotation=\"1\" placementFlags=\"10\" "
         "centroidInside=\"1\" fitInPolygonOnly=\"0\" priority=\"5\" xOffset=\"0\" yOffset=\"0\" offsetType=\"0\"/>";
    // displayAll "1" draws labels even where they collide. marcas and topologia turn this off so
    // that dense problem areas stay readable.
    s += std::string("<rendering drawLabels=\"1\" obstacle=\"0\" displayAll=\"") + (l.display_all ? "1" : "0") +
         "\" upsidedownLabels=\"2\" scaleVisibility=\"0\" "
         "limitNumLabels=\"0\" labelPerPart=\"0\" mergeLines=\"0\" minFeatureSize=\"0\"/>";
    s += "<dd_properties><Option type=\"Map\">" + opt("name", "") + "<Option type=\"Map\" name=\"properties\">" +
         l.dd_properties + "</Option>" + opt("type", "collection") + "</Option></dd_properties>";
    s += "</settings></labeling>";
    return s;
}

// labelsEnabled is derived from whether `labels` is empty, so layers without labels simply pass
// "". The result is a complete QML document ending in a newline.
std::string qml(const std::string& renderer, const std::string& labels) {
    return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n<qgis version=\"3.22.16\" "
           "styleCategories=\"AllStyleCategories\" labelsEnabled=\"" +
           std::string(labels.empty() ? "0" : "1") + "\" hasScaleBasedVisibilityFlag=\"0\">" + renderer + labels +
           "<blendMode>0</blendMode><featureBlendMode>0</featureBlendMode><layerOpacity>1</layerOpacity></qgis>\n";
}

// Converts HSV to RGB with h in degrees in [0, 360) and s, v in [0, 1]. For h=94, s=0.75, v=0.8:
// c=0.6, x=0.26, m=0.2. The h<120 branch gives r=0.26 and g=0.6, which yields "117,204,51,255".
std::string hsv(double h, double s, double v) {
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = c, g = x;
    else if (h < 120) r = x, g = c;
    else if (h < 180) g = c, b = x;
    else if (h < 240) g = x, b = c;
    else if (h < 300) r = x, b = c;
    else r = c, b = x;
    // The longest possible result, "255,255,255,255", is 15 characters plus the NUL, well within
    // 32 bytes. The +0.5 rounds to nearest because every channel is non-negative.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,255", int((r + m) * 255 + 0.5), int((g + m) * 255 + 0.5),
                  int((b + m) * 255 + 0.5));
    return buf;
}

}  // namespace

// Groups 11, 3 and 1 get fixed colours. Every other group steps 47 degrees round the hue circle,
// with fmod bringing the hue back under 360. For example, group 2 gets hue 94, which gives
// 117,204,51,255.
std::string group_colour(int group) {
    switch (group) {
    case 11: return "20,20,20,255";     // blocks and parcels
    case 3: return "110,110,110,255";   // streets
    case 1: return "123,50,148,255";    // boundaries
    default: return hsv(std::fmod(group * 47.0, 360.0), 0.75, 0.8);
    }
}

// Dispatches on the layer name. Any name not matched here gets the empty string, which means the
// layer has no style.
std::string style_qml(const std::string& layer, const GroupSet& groups) {
    if (layer == "lineas") {
        std::string cats, syms;
        int n = 0;
        // Runs over 0–99, the full size of GroupSet. Only groups that were met get a category, so
        // the legend lists just those. Symbol names count up from 0 regardless of the group
        // number: groups {3, 11} give symbols "0" and "1", labelled "03" and "11".
        for (int g = 0; g < 100; ++g) {
            if (!groups.test(static_cast<std::size_t>(g))) continue;
            std::string name = std::to_string(n++);
            char label[8];
            std::snprintf(label, sizeof label, "%02d", g);
            cats += "<category value=\"" + std::to_string(g) + "\" symbol=\"" + name + "\" label=\"" + label +
                    "\" render=\"true\"/>";
            // Group 11 is drawn at 0.5 mm; every other group is drawn at 0.3 mm.
            syms += line_symbol(name, group_colour(g), g == 11 ? "0.5" : "0.3");
        }
        // Categories are matched on the grupo field, and each category's value is the group
        // written in decimal.
        return qml("<renderer-v2 type=\"categorizedSymbol\" attr=\"grupo\" symbollevels=\"0\" enableorderby=\"0\" "
                   "forceraster=\"0\"><categories>" +
                       cats + "</categories><symbols>" + syms + "</symbols></renderer-v2>",
                   "");
    }
    if (layer == "puntos") return qml(single(marker_symbol("40,40,40,255", "1.2")), "");
    if (layer == "textos") {
        // The text is drawn from its insertion point, its height in metres, turned by its angle.
        LabelStyle l;
        l.field = "texto";
        // This size of 1 map unit is only a fallback. The Size property below replaces it with
        // each feature's altura, so text scales with the map.
        l.size = "1";
        l.size_unit = "MapUnit";
        l.placement = 1;
        l.quadrant = 2;
        l.buffer = false;
        l.colour = "0,0,130,255";
        // Size is read from the altura field. The rotation is the angulo field negated, computed
        // as an expression.
        l.dd_properties = dd("Size", "altura", nullptr) + dd("LabelRotation", nullptr, "-\"angulo\"");
        return qml(single(marker_symbol("0,0,130,255", "0.6", "circle", "0.5")), labeling(l));
    }
    if (layer == "rotulos") {
        LabelStyle l;
        // Shows the parcel number of the joined record when there is one, and otherwise the
        // label's own text. to_string is needed because PARCELA is an integer field and coalesce
        // mixes it with a string.
        l.field = "coalesce(to_string(\"PARCELA\"), \"texto\")";
        l.expression = true;
        l.expression = true;
        l.colour = "0,90,0,255";
        l.size = "10";
        l.placement = 1;
        l.quadrant = 4;
        return qml(single(marker_symbol("0,90,0,255", "1.0", "diamond")), labeling(l));
    }
    if (layer == "marcas") {
        LabelStyle l;
        l.field = "mensaje";
        l.colour = kRed;
        l.size = "7";
        l.placement = 4;  // horizontal, beside the marker
        l.display_all = false;
        return qml(single(line_symbol("0", kRed, "0.6")), labeling(l));
    }
    if (layer == "topologia") {
        LabelStyle l;
        l.field = "mensaje";
        l.colour = kRed;
        l.size = "7";
        l.placement = 1;
        l.quadrant = 2;
        l.display_all = false;
        return qml(single(marker_symbol(kRed, "3", "cross2")), labeling(l));
    }
    if (layer == "hojas") {
        LabelStyle l;
        l.field = "nombre";
        l.colour = "120,120,120,255";
        l.size = "12";
        // Placement 8 is the free polygon placement, matching the hojas sheet polygons.
        l.placement = 8;
        return qml(single(fill_symbol("0,0,0,0", "150,150,150,255", "0.8")), labeling(l));
    }
    // Block and rural-polygon fills use alpha 140, so they are translucent. Both parcel layers are
    // outline-only, so they stay visible over them.
    if (layer == "manzanas") return qml(single(fill_symbol("255,235,190,140", "120,80,20,255", "0.4")), "");
    if (layer == "parcelas") return qml(single(fill_symbol("0,0,0,0", "160,110,40,255", "0.2")), "");
    if (layer == "poligonos") return qml(single(fill_symbol("220,240,200,140", "60,110,30,255", "0.4")), "");
    if (layer == "parcelas_rusticas") return qml(single(fill_symbol("0,0,0,0", "90,140,50,255", "0.2")), "");
    return {};
}

}  // namespace v2g
