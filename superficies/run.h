// run.h - the state of one surfaces run and the label steps that its files share (private to superficies).
#pragma once

#include <string>

#include "kernel/export_run.h"
#include "superficies/attributes.h"
#include "superficies/checks.h"
#include "superficies/refcat.h"
#include "superficies/superficies.h"

namespace cad {

enum class LabelKind { Block, UrbanParcel, UrbanSubparcel, Polygon, RuralParcel, RuralSubparcel, Other };

/// State of one surfaces run: the export run and what the labels need.
struct SurfacesRun : ExportRun {
    const SuperficiesOptions* options = nullptr;
    File refs_file;  ///< the references file, open from the run's start until the header is read
    RefIndex refs;
    TableAccess tables;
    KeySet keys;
    LabelAttributes attr;
    std::string municipality;
    std::string text;  ///< the current label's trimmed text, reused from label to label
    bool urban = true;
    char sheet_code[8] = {};    ///< columns 5-11 of an urban sheet line, blanks in a rural job
    char polygon_code[9] = {};  ///< columns 2-9 of a rural sheet line, blanks in an urban job
    bool failed = false;        ///< an attribute table could not be reached
};

/// One surface label being handled.
struct Label {
    LabelKind kind;
    CodeSplit code;
    long x, y;
    const char* text;  ///< trimmed
    long seq;          ///< its record's sequence number
    bool found;        ///< the references file names its parcel (or is not open)
};

/// Appends an error marker at the label's insertion point.
void mark_label(SurfacesRun& run, const Label& l);

/// The checks of a label whose record is built, in their order: the
/// manzana's digits, then those of its kind. They add log lines and error
/// markers only.
void check_label(SurfacesRun& run, const Label& l);

}  // namespace cad
